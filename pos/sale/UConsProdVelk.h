#pragma once
// Product search on the back office's products (while it is connected); the
// terminal's own search with the back office's tables and rules.
#include "UConsProd.h"

class TFrmConsProdVelk : public TFrmConsProdBase {
    Q_OBJECT
public:
    explicit TFrmConsProdVelk(QWidget* parent = nullptr);
};
