// The one application object, built before the store and destroyed after it.

#include "app/MovieApp.h"
#include "platform/framework/InitOrder.h"

CMovieApp theApp AFX_INIT_APPLICATION;
