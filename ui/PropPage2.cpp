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
    m_bOnCurrent = false;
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
        m_bOnCurrent = false;
    } else {
        m_bOnCurrent = theDatabase.Navigate(NAV_OPEN, nCurrent);
        if (!m_bOnCurrent)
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

void CPropPage2::OnNextMovie() {
    StepBy(1);
}

void CPropPage2::OnPreviousMovie() {
    StepBy(-1);
}

// The index moves only together with the store's row, so the movie shown is always the
// movie at the index.
void CPropPage2::StepBy(int nBy) {
    int& nCurrent = ((CMovieApp*)AfxGetApp())->m_nCurrentMovie;
    if (!m_bOnCurrent) {
        // The store stands on no row the index names (none was chosen, or positioning
        // failed): a step from there would land on some movie under an index that is not
        // its own. The store is positioned afresh instead: on the movie at the index, or
        // with none chosen, on the first movie for Next Movie.
        int nTarget = nCurrent >= 0 ? nCurrent : (nBy > 0 ? 0 : -1);
        if (nTarget >= 0 && theDatabase.Navigate(NAV_OPEN, nTarget)) {
            nCurrent = nTarget;
            m_bOnCurrent = true;
            ShowCurrentMovie();
        }
        return;
    }
    if (theDatabase.Navigate(NAV_MOVE, nBy)) {
        nCurrent += nBy;
        ShowCurrentMovie();
    } else if (!theDatabase.Navigate(NAV_MOVE, -nBy)) {
        // A failed step leaves the store past the end, and the step back puts it on the
        // movie still shown. That failed too (the store closed its rows): the store is
        // positioned afresh on the movie at the index, which is shown again.
        m_bOnCurrent = nCurrent >= 0 && theDatabase.Navigate(NAV_OPEN, nCurrent);
        if (m_bOnCurrent)
            ShowCurrentMovie();
    }
}
