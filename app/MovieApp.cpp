#include "app/MovieApp.h"

#include "ui/PropPage1.h"
#include "ui/PropPage2.h"
#include "ui/PropPage3.h"
#include "ui/PropSheet.h"

BEGIN_MESSAGE_MAP(CMovieApp, CWinApp)
END_MESSAGE_MAP()

CMovieApp::CMovieApp() : CWinApp(NULL) {
    m_nCurrentMovie = 0;
}

CMovieApp::~CMovieApp() {}

// The sheet's modal run is the program's whole life; FALSE then ends it without a
// message loop.
BOOL CMovieApp::InitInstance() {
    CPropSheet sheet(L"Quendrix", NULL, 0);
    CPropPage1 page1;
    CPropPage2 page2;
    CPropPage3 page3;

    sheet.AddPage(&page1);
    sheet.AddPage(&page2);
    sheet.AddPage(&page3);

    m_pMainWnd = &sheet;
    sheet.DoModal();

    return FALSE;
}
