#pragma once
// The application object. There is one; its constructor makes it the one AfxGetApp
// answers.

#include "platform/framework/CCmdTarget.h"
#include "platform/framework/CString.h"
#include "platform/framework/CWnd.h"
#include "platform/framework/WinMain.h"

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)

  public:
    explicit CWinApp(LPCTSTR lpszAppName = NULL);
    ~CWinApp() override;

    // Answering FALSE ends the application without a message loop.
    virtual BOOL InitInstance();
    // The message loop: runs the main window modally until it is gone.
    virtual int Run();
    virtual int ExitInstance();

    // Set to the main window; dropped when that window is destroyed.
    CWnd* m_pMainWnd = nullptr;
    LPCTSTR m_pszAppName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    LPTSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;

    DECLARE_MESSAGE_MAP()

  private:
    CString m_strAppName;
};

CWinApp* AFXAPI AfxGetApp();
