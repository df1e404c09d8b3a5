#pragma once
// Static construction in three fixed stages that hold across translation units and
// link order: the platform's own module set-up, then the application object, then the
// services it uses (the store). Destruction runs in the reverse order.

#define AFX_INIT_PLATFORM __attribute__((init_priority(1001)))
#define AFX_INIT_APPLICATION __attribute__((init_priority(2001)))
#define AFX_INIT_SERVICES __attribute__((init_priority(3001)))
