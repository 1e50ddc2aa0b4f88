#pragma once
// What the interactive card client asks the operator: a choice from a menu
// (TForm4) and one typed field (TForm5). Both are modal and released by their
// caller.
#include "UMenTef.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class TForm4 : public TJanelaTEF {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);

    QLabel* Titulo;
    QListWidget* ListBox1;
    QPlainTextEdit* Memo1;
    QPushButton* BitBtn1; // OK
    QPushButton* BitBtn2; // Cancel
    QPushButton* BitBtn3; // Retry

    // Fills the list and the memo; the first option selected.
    void DefineOpcoes(const QStringList& opcoes);
};

class TForm5 : public TJanelaTEF {
    Q_OBJECT
public:
    explicit TForm5(QWidget* parent = nullptr);

    QLabel* Titulo;
    QLineEdit* Edit1;   // amounts
    QLineEdit* Edit2;   // text
    QLineEdit* EdtData; // month and year, "MM/AA"
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    int TipoCampo = 0;
    int Operacao = 0;
    int TamanhoMinimo = 0;
    int TamanhoMaximo = 0;

    // Field ids of the client that hold a month and year (the card's expiry).
    static bool CampoData(int tipoCampo);
    // Shows the edit that suits `TipoCampo`: the date edit for a date field,
    // the amount edit for type 0, the text edit otherwise.
    void PreparaCampos();
    // The answer typed: the visible edit's text; a date as its four digits MMAA.
    QString Resposta() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BitBtn1Click();
};
