#include "UNotaVersao.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

QStringList HistoricoVersoes() {
    // The resource lives in this static library: make sure it is registered.
    Q_INIT_RESOURCE(UNotaVersao);
    QFile f(QStringLiteral(":/velk/NotaVersao.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList linhas = QString::fromUtf8(f.readAll()).split(u'\n');
    if (!linhas.isEmpty() && linhas.last().isEmpty())
        linhas.removeLast(); // the file's final line end
    return linhas;
}

TFrmNotaVersao::TFrmNotaVersao(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmNotaVersao"));
    setWindowTitle(QStringLiteral("Nota da versão"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    MemoItens = new QPlainTextEdit(this);
    MemoItens->setObjectName(QStringLiteral("MemoItens"));
    MemoItens->setReadOnly(true);
    MemoItens->setFocusPolicy(Qt::ClickFocus);
    MemoItens->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoItens->setStyleSheet(QStringLiteral("background: white; color: black;"));
    // "Segoe UI" where installed; the system's own font otherwise.
    QFont fonte = QFontDatabase::families().contains(QStringLiteral("Segoe UI"))
                      ? QFont(QStringLiteral("Segoe UI"))
                      : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    fonte.setPixelSize(14);
    MemoItens->setFont(fonte);
    // One text: appending the first, empty line to the empty box would be lost.
    MemoItens->setPlainText(HistoricoVersoes().join(u'\n'));
    MemoItens->moveCursor(QTextCursor::Start);
    auto* status = new QLabel(QStringLiteral("ESC p/ Sair"), this);
    auto* tudo = new QVBoxLayout(this);
    tudo->setContentsMargins(0, 0, 0, 0);
    tudo->addWidget(MemoItens);
    tudo->addWidget(status);
    resize(867, 495);
    // Esc closes (QDialog's own key handling).
}
