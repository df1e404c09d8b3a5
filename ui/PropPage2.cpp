#include "ui/PropPage2.h"

#include "app/MovieApp.h"
#include "store/Database.h"
#include "store/Record.h"

IMPLEMENT_DYNCREATE(CPropPage2, CPropertyPage)

CPropPage2::CPropPage2() : CPropertyPage(CPropPage2::IDD, 0) {
    m_nHour = 0;
    m_nMinute = 0;
    m_fRating = 0.0f;
    m_strTitle = L"";
    m_strDesc = L"";
}

CPropPage2::~CPropPage2() {}

void CPropPage2::DoDataExchange(CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_VIEW_HOUR, m_nHour);
    DDV_MinMaxInt(pDX, m_nHour, 0, 12);
    DDX_Text(pDX, IDC_VIEW_MINUTE, m_nMinute);
    DDV_MinMaxInt(pDX, m_nMinute, 0, 59);
    DDX_Text(pDX, IDC_VIEW_RATING, m_fRating);
    DDV_MinMaxFloat(pDX, m_fRating, 0.0f, 10.0f);
    DDX_Text(pDX, IDC_VIEW_TITLE, m_strTitle);
    DDV_MaxChars(pDX, m_strTitle, 256);
    DDX_Text(pDX, IDC_VIEW_DESC, m_strDesc);
    DDV_MaxChars(pDX, m_strDesc, 1024);
}

BEGIN_MESSAGE_MAP(CPropPage2, CPropertyPage)
ON_BN_CLICKED(IDC_NEXT_MOVIE, OnNextMovie)
ON_BN_CLICKED(IDC_PREVIOUS_MOVIE, OnPreviousMovie)
END_MESSAGE_MAP()

BOOL CPropPage2::OnSetActive() {
    int nCurrent = ((CMovieApp*)AfxGetApp())->m_nCurrentMovie;

    if (nCurrent < 0) {
        m_nHour = 0;
        m_nMinute = 0;
        m_fRating = 0.0f;
        m_strTitle = L"";
        m_strDesc = L"";
        UpdateData(FALSE);
    } else {
        if (!theDatabase.Navigate(NAV_OPEN, nCurrent))
            ASSERT(FALSE);
        ShowCurrentMovie();
    }

    return CPropertyPage::OnSetActive();
}

void CPropPage2::ShowCurrentMovie() {
    CMovieRecord record;
    theDatabase.GetCurrentMovie(record);

    m_strTitle = record.m_strTitle;
    m_strDesc = record.m_strDesc;
    m_nHour = record.m_nHour;
    m_nMinute = record.m_nMinute;
    m_fRating = record.m_fRating;

    UpdateData(FALSE);
}

// A failed step leaves the store past the end; stepping back puts it on the movie still
// shown, so the next step the other way reaches the neighbour and the index stays true.
void CPropPage2::OnNextMovie() {
    if (theDatabase.Navigate(NAV_MOVE, 1)) {
        ((CMovieApp*)AfxGetApp())->m_nCurrentMovie++;
        ShowCurrentMovie();
    } else if (!theDatabase.Navigate(NAV_MOVE, -1)) {
        Reposition();
    }
}

void CPropPage2::OnPreviousMovie() {
    if (theDatabase.Navigate(NAV_MOVE, -1)) {
        ((CMovieApp*)AfxGetApp())->m_nCurrentMovie--;
        ShowCurrentMovie();
    } else if (!theDatabase.Navigate(NAV_MOVE, 1)) {
        Reposition();
    }
}

// The step back failed too (the store closes its rows when a step fails), so the store
// has no place: it is positioned afresh on the movie at the index, which is shown again.
void CPropPage2::Reposition() {
    int nCurrent = ((CMovieApp*)AfxGetApp())->m_nCurrentMovie;
    if (nCurrent >= 0 && theDatabase.Navigate(NAV_OPEN, nCurrent))
        ShowCurrentMovie();
}
