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
    m_position = posNoneChosen;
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
        m_position = posNoneChosen;
    } else {
        if (theDatabase.Navigate(NAV_OPEN, nCurrent)) {
            m_position = posOnCurrent;
        } else {
            m_position = theDatabase.ReachedEnd() ? posPastTheEnd : posFailed;
            ASSERT(FALSE);
        }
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
    switch (m_position) {
        case posFailed:
            // Shown once already; every step would only fail and say so again. The next
            // activation of the page tries afresh.
            return;
        case posPastTheEnd:
            StepFromPastTheEnd(nBy);
            return;
        case posNoneChosen:
            // Next Movie starts at the first movie; before none there is nothing.
            if (nBy > 0)
                Reposition(0);
            return;
        case posOnCurrent:
            break;
    }
    if (theDatabase.Navigate(NAV_MOVE, nBy)) {
        nCurrent += nBy;
        ShowCurrentMovie();
    } else if (!theDatabase.Navigate(NAV_MOVE, -nBy)) {
        // A failed step leaves the store past the end, and the step back puts it on the
        // movie still shown. That failed too (the store closed its rows): the store is
        // positioned afresh on the movie at the index, which is shown again.
        Reposition(nCurrent);
    }
}

// Positions the store on the movie at `nTarget` and shows it under that index.
void CPropPage2::Reposition(int nTarget) {
    if (theDatabase.Navigate(NAV_OPEN, nTarget)) {
        ((CMovieApp*)AfxGetApp())->m_nCurrentMovie = nTarget;
        m_position = posOnCurrent;
        ShowCurrentMovie();
    } else {
        m_position = theDatabase.ReachedEnd() ? posPastTheEnd : posFailed;
    }
}

// The index names a movie that is gone (the table shrank meanwhile): nothing comes after
// it, and the one before it is the last movie there is, found by counting.
void CPropPage2::StepFromPastTheEnd(int nBy) {
    if (nBy > 0)
        return;
    if (!theDatabase.Navigate(NAV_OPEN, 0)) {
        m_position = theDatabase.ReachedEnd() ? posNoneChosen : posFailed;
        if (m_position == posNoneChosen)
            ((CMovieApp*)AfxGetApp())->m_nCurrentMovie = -1;
        return;
    }
    int nLast = 0;
    while (theDatabase.Navigate(NAV_MOVE, 1))
        ++nLast;
    if (theDatabase.ReachedEnd() && theDatabase.Navigate(NAV_MOVE, -1)) {
        ((CMovieApp*)AfxGetApp())->m_nCurrentMovie = nLast;
        m_position = posOnCurrent;
        ShowCurrentMovie();
    } else {
        m_position = posFailed;
    }
}
