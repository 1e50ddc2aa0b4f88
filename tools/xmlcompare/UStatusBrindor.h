#pragma once
// The tool's wait window: borderless and white, a silver "Aguarde..." band on
// top and the step being run below it. Shown without blocking while the load
// and the comparison run.
#include <QWidget>

class QLabel;

namespace brindor {

class TfrmStatus : public QWidget {
    Q_OBJECT
public:
    TfrmStatus();
    QLabel* lblStatus() const { return m_status; }

private:
    QLabel* m_status = nullptr;
};

} // namespace brindor
