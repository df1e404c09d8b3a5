#include "ui/PropPage1.h"

#include "app/MovieApp.h"
#include "store/Database.h"
#include "store/Record.h"

IMPLEMENT_DYNCREATE(CPropPage1, CPropertyPage)

CPropPage1::CPropPage1() : CPropertyPage(CPropPage1::IDD, 0) {}

CPropPage1::~CPropPage1() {}

void CPropPage1::DoDataExchange(CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MOVIE_LIST, m_listMovies);
}

BEGIN_MESSAGE_MAP(CPropPage1, CPropertyPage)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_MOVIE_LIST, OnItemChangedMovies)
END_MESSAGE_MAP()

BOOL CPropPage1::OnInitDialog() {
    CDialog::OnInitDialog();

    m_listMovies.InsertColumn(0, L"Title", LVCFMT_LEFT, 155, -1);
    m_listMovies.InsertColumn(1, L"Rating", LVCFMT_LEFT, 60, -1);
    m_listMovies.SetExtendedStyle(LVS_EX_FULLROWSELECT);

    return TRUE;
}

// Lists the table anew: row i of the list is row i of the store's query.
BOOL CPropPage1::OnSetActive() {
    CMovieApp* pApp = (CMovieApp*)AfxGetApp();

    bool ok = theDatabase.Navigate(NAV_OPEN, 0);
    m_listMovies.DeleteAllItems();
    int nRow = 0;
    CMovieRecord record;
    // One rating text for every row: Format replaces it whole and its room is kept.
    CString strRating;

    if (ok)
        ok = theDatabase.GetCurrentMovie(record);
    while (ok) {
        m_listMovies.InsertItem(nRow, record.m_strTitle);
        strRating.Format(L"%.2f", (double)record.m_fRating);
        m_listMovies.SetItemText(nRow, 1, strRating);
        nRow++;

        ok = theDatabase.Navigate(NAV_MOVE, 1);
        if (ok)
            ok = theDatabase.GetCurrentMovie(record);
    }

    if (m_listMovies.GetItemCount() < 1) {
        pApp->m_nCurrentMovie = -1;
    } else {
        m_listMovies.SetItemState(pApp->m_nCurrentMovie, LVIS_SELECTED, LVIS_SELECTED);
    }

    return CPropertyPage::OnSetActive();
}

void CPropPage1::OnItemChangedMovies(NMHDR* pNMHDR, LRESULT* pResult) {
    NMLISTVIEW* pNMListView = (NMLISTVIEW*)pNMHDR;

    // A tapped row is selected and focused at once; anything else is not a choice.
    if (pNMListView->uNewState == (LVIS_SELECTED | LVIS_FOCUSED)) {
        ((CMovieApp*)AfxGetApp())->m_nCurrentMovie = pNMListView->iItem;
    }
    *pResult = 0;
}

BOOL CPropPage1::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    NMHDR* pNMHDR = (NMHDR*)lParam;

    // The list is the page's only control, so a code equal to its id is the shell's
    // tap-and-hold (GN_CONTEXTMENU is 1000, as is the list).
    if (pNMHDR->code == pNMHDR->idFrom) {
        NMRGINFO* pInfo = (NMRGINFO*)lParam;
        CMenu menu;
        menu.CreatePopupMenu();
        menu.AppendMenuW(MF_STRING, 0, L"Delete");
        menu.TrackPopupMenu(0, pInfo->ptAction.x, pInfo->ptAction.y, this, NULL);
        menu.DestroyMenu();
    }

    return CPropertyPage::OnNotify(wParam, lParam, pResult);
}

// The page's only command is the popup's Delete.
BOOL CPropPage1::OnCommand(WPARAM wParam, LPARAM lParam) {
    CMovieApp* pApp = (CMovieApp*)AfxGetApp();
    if (pApp->m_nCurrentMovie < 0)
        return FALSE;

    // The title listed on the row names the movie the user chose; the store deletes
    // nothing if another program has moved another movie onto that row meanwhile.
    CString strTitle = m_listMovies.GetItemText(pApp->m_nCurrentMovie, 0);
    theDatabase.DeleteMovie(pApp->m_nCurrentMovie, strTitle);
    OnSetActive();

    if (m_listMovies.GetSelectionMark() == -1) {
        int nCount = m_listMovies.GetItemCount();
        if (nCount > 0)
            m_listMovies.SetItemState(nCount - 1, LVIS_SELECTED, LVIS_SELECTED);
        pApp->m_nCurrentMovie = nCount - 1;
    }

    return CWnd::OnCommand(wParam, lParam);
}
