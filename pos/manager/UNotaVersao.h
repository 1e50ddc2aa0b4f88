#pragma once
// "Nota da versão": the point of sale's release history, newest version first,
// compiled into the program.
#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

// The history's lines, as the window shows them.
QStringList HistoricoVersoes();

class TFrmNotaVersao : public QDialog {
    Q_OBJECT
public:
    explicit TFrmNotaVersao(QWidget* parent = nullptr); // FormCreate

    QPlainTextEdit* Memo() const { return MemoItens; }

private:
    QPlainTextEdit* MemoItens;
};
