/*
 * UpdateData runs DoDataExchange to move values between the controls and the members, in either
 * direction. Adding reads the form, stops if a field fails its check, and hands the store a
 * record; the form is cleared only once the store accepts it.
 */
#include "ui/PropPage3.h"

#include "store/Database.h"
#include "store/MovieRules.h"
#include "store/Record.h"

IMPLEMENT_DYNCREATE(CPropPage3, CPropertyPage)

CPropPage3::CPropPage3() : CPropertyPage(CPropPage3::IDD, 0) {
    // CDialog::OnInitDialog writes these into the controls when the page is created.
    m_nHour = 0;
    m_nMinute = 0;
    m_strTitle = L"";
    m_strDesc = L"";
    m_fRating = 0.0f;
}

CPropPage3::~CPropPage3() {}

void CPropPage3::DoDataExchange(CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_RATING_SPIN, m_spinRating);
    DDX_Text(pDX, IDC_ADD_HOUR, m_nHour);
    // Each check directly follows its field's exchange, because a failed check returns the focus
    // to the control exchanged last.
    DDV_MinMaxInt(pDX, m_nHour, store::kMinHour, store::kMaxHour);
    DDX_Text(pDX, IDC_ADD_MINUTE, m_nMinute);
    DDV_MinMaxInt(pDX, m_nMinute, store::kMinMinute, store::kMaxMinute);
    DDX_Text(pDX, IDC_ADD_TITLE, m_strTitle);
    DDV_MaxChars(pDX, m_strTitle, store::kMaxTitleChars);
    DDX_Text(pDX, IDC_ADD_DESC, m_strDesc);
    DDV_MaxChars(pDX, m_strDesc, store::kMaxDescChars);
    DDX_Text(pDX, IDC_ADD_RATING, m_fRating);
    DDV_MinMaxFloat(pDX, m_fRating, store::kMinRating, store::kMaxRating);
}

BEGIN_MESSAGE_MAP(CPropPage3, CPropertyPage)
ON_BN_CLICKED(IDC_ADD_MOVIE, OnAddMovie)
ON_BN_CLICKED(IDC_CLEAR_FIELDS, OnClearFields)
END_MESSAGE_MAP()

BOOL CPropPage3::OnInitDialog() {
    CDialog::OnInitDialog();

    m_spinRating.SetRange(0, 10);

    return TRUE;
}

void CPropPage3::OnAddMovie() {
    // False when a field does not parse or breaks its limit; the members may then be only partly
    // updated.
    if (!UpdateData(TRUE))
        return;

    CMovieRecord record;
    record.m_strTitle = m_strTitle;
    record.m_strDesc = m_strDesc;
    record.m_nHour = m_nHour;
    record.m_nMinute = m_nMinute;
    record.m_fRating = m_fRating;

    // The store has already shown why the insert failed; keep the form so nothing typed
    // is lost.
    if (!theDatabase.AddMovie(record)) {
        ASSERT(FALSE);
        return;
    }

    MessageBeep((UINT)-1);
    OnClearFields();
}

void CPropPage3::OnClearFields() {
    m_nHour = 0;
    m_nMinute = 0;
    m_strTitle = L"";
    m_strDesc = L"";
    m_fRating = 0.0f;

    // Without this the members would be reset while the controls still showed the old entry.
    UpdateData(FALSE);
}
