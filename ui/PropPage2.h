#pragma once
// The View Movies page: the current movie's details, read-only, one movie at a time.

#include "platform/framework/Afx.h"
#include "res/resource.h"

class CPropPage2 : public CPropertyPage {
    DECLARE_DYNCREATE(CPropPage2)

  public:
    CPropPage2();
    virtual ~CPropPage2();

    enum { IDD = IDD_VIEW_PAGE };
    int m_nHour;
    int m_nMinute;
    float m_fRating;
    CString m_strTitle;
    CString m_strDesc;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;

  public:
    BOOL OnSetActive() override;

  protected:
    afx_msg void OnNextMovie();
    afx_msg void OnPreviousMovie();
    void ShowCurrentMovie();
    void StepBy(int nBy);
    DECLARE_MESSAGE_MAP()

  private:
    void StepFromPastTheEnd(int nBy);
    void Reposition(int nTarget);

    // Where the store stands for this page.
    enum Position {
        posNoneChosen,  // no movie is current
        posOnCurrent,   // on the movie at m_nCurrentMovie, shown on the page
        posPastTheEnd,  // past the last movie: the index names none (movies went)
        posFailed,      // positioning failed and was shown; tried again on activation
    };
    Position m_position;
};
