#include "ZenTransparentLabel.h"

#include "ZenView1D.h"
#include "ZenWidget1D.h"

ZenTransparentLabel::ZenTransparentLabel(ZenWidget1D *o, ZenView1D *v)
    : QDialog(v, Qt::Tool | Qt::FramelessWindowHint), owner(o), view(v) {}
