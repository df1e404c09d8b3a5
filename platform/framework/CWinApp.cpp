/*
 * Holds the single application pointer and drives the program's life: AfxWinMain initialises the
 * module, fills in the start parameters, then calls InitInstance and Run. The application object
 * must already exist by then, typically as a global. Either path ends in ExitInstance, whose
 * answer is the exit code.
 */
#include "platform/framework/CWinApp.h"

#include "platform/diagnostics/Log.h"
#include "platform/framework/ModalLoop.h"
#include "platform/framework/ModuleSetup.h"

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

namespace {
CWinApp* g_app = nullptr;
}

CWinApp::CWinApp(LPCTSTR lpszAppName) {
    if (lpszAppName) {
        m_strAppName = lpszAppName;
        // Points into m_strAppName's own buffer, so changing that string later would leave this
        // pointer stale.
        m_pszAppName = m_strAppName;
    }
    if (g_app)
        diag::Write("framework", "a second application object replaces the first");
    g_app = this;
}

CWinApp::~CWinApp() {
    // An object that has already been replaced must not clear the pointer to its successor.
    if (g_app == this)
        g_app = nullptr;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::Run() {
    if (m_pMainWnd && m_pMainWnd->m_hWnd)
        afx::RunModalLoop(*m_pMainWnd, 0);
    return ExitInstance();
}

int CWinApp::ExitInstance() {
    return 0;
}

CWinApp* AFXAPI AfxGetApp() {
    return g_app;
}

int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE, LPTSTR lpCmdLine, int nCmdShow) {
    afx::InitializeModule();
    CWinApp* app = AfxGetApp();
    if (!app) {
        diag::Write("framework", "no application object");
        return -1;
    }
    // Filled in before InitInstance, so that an override can read them.
    app->m_hInstance = hInstance;
    app->m_lpCmdLine = lpCmdLine;
    app->m_nCmdShow = nCmdShow;
    if (!app->InitInstance()) {
        if (app->m_pMainWnd) {
            if (app->m_pMainWnd->m_hWnd)
                app->m_pMainWnd->DestroyWindow();
            app->m_pMainWnd = nullptr;
        }
        return app->ExitInstance();
    }
    return app->Run();
}
