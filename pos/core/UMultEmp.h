#pragma once
// Multi-company chooser: the companies of a shop group that share one
// computer, each with its point-of-sale database and its back-office
// database, kept in the SQLite file multiemp.db (table EMPRESAS). Choosing a
// company points every connection of both data modules at its databases.
// Support staff add, change and delete companies on a tab unlocked by the
// installation's master password.
#include "ui_UMultEmp.h"

#include <QDialog>
#include <QString>

class QSqlTableModel;

class TFrMultEmp : public QDialog {
    Q_OBJECT
public:
    explicit TFrMultEmp(QWidget* parent = nullptr);
    ~TFrMultEmp() override;

    // The multi-company file, "C:\Program Files\VELK\multiemp.db" as mapped here.
    static QString ArquivoMultiEmp();

    void BTConectarClick();
    void BTCancelarMEmpClick();
    void CheckBox1Click();
    void Button2Click(); // Configurar
    void Edit3Enter();   // Enter in the password field
    void Button3Click(); // Incluir
    void Button4Click(); // Altera
    void Button5Click(); // Excluir
    void Button6Click(); // Voltar
    void Button7Click(); // OK
    void Button8Click(); // Cancelar
    void SpeedButton1Click();
    void SpeedButton2Click();

public slots:
    // The window closes only by connecting or by leaving the program.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    void Filtra();
    void MostraLinha();
    void Editando(bool sim);
    int LinhaAtual() const;
    void Localiza(QLineEdit* caminho, QLineEdit* host, const QString& pasta, const QString& titulo);

    Ui::TFrMultEmp ui;
    QString m_conexao;
    QSqlTableModel* Tabela = nullptr;
    int m_linhaEditada = -1;
    bool m_incluindo = false;
};
