#pragma once
// The Add Movie page: an entry form that validates one movie and adds it to the store.

#include "platform/framework/Afx.h"
#include "res/resource.h"

class CPropPage3 : public CPropertyPage {
    DECLARE_DYNCREATE(CPropPage3)

  public:
    CPropPage3();
    virtual ~CPropPage3();

    enum { IDD = IDD_ADD_PAGE };
    CSpinButtonCtrl m_spinRating;
    int m_nHour;
    int m_nMinute;
    CString m_strTitle;
    CString m_strDesc;
    float m_fRating;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;

  public:
    BOOL OnInitDialog() override;

  protected:
    afx_msg void OnAddMovie();
    afx_msg void OnClearFields();
    DECLARE_MESSAGE_MAP()
};
