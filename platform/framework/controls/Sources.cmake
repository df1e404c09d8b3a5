# The controls, compiled into the framework's own target (included from its CMakeLists).
target_sources(quendrix_framework PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CEdit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CListCtrl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CSpinButtonCtrl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CStatic.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Controls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditModel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ListViewModel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextColumn.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UpDownModel.cpp)
