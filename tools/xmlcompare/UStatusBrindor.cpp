/*
 * Builds a small frameless window with a fixed waiting band above a centred, wrapping label, which
 * starts empty and is kept in m_status.
 */
#include "UStatusBrindor.h"

#include <QLabel>
#include <QVBoxLayout>

namespace brindor {

TfrmStatus::TfrmStatus() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool) {
    setObjectName(QStringLiteral("frmStatus"));
    setAutoFillBackground(true);
    // The selector relies on the object name set above and keeps the border and white background
    // from applying to the two labels inside.
    setStyleSheet(QStringLiteral("#frmStatus { background: white; border: 1px solid gray; }"));
    auto* faixa = new QLabel(QStringLiteral("Aguarde..."), this);
    faixa->setObjectName(QStringLiteral("Faixa"));
    faixa->setAlignment(Qt::AlignCenter);
    faixa->setStyleSheet(QStringLiteral("background: silver; font-weight: bold; padding: 4px;"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    auto* caixa = new QVBoxLayout(this);
    caixa->setContentsMargins(0, 0, 0, 8);
    caixa->addWidget(faixa);
    caixa->addWidget(m_status);
    resize(380, 90);
}

} // namespace brindor
