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
#include <functional>

class QSqlTableModel;

// The chooser as a program beside the point of sale uses it: its own caption,
// every company listed, only the back office connected (through
// ConectaRetaguarda, given "host:path"), its own messages and picker folder.
struct TModoMultEmp {
    QString Titulo;
    // Connects the back-office database named "host:path"; throws on failure.
    std::function<void(const QString& endereco)> ConectaRetaguarda;
    QString PastaFrente; // initial folder of the point-of-sale database picker
};

class TFrMultEmp : public QDialog {
    Q_OBJECT
public:
    explicit TFrMultEmp(QWidget* parent = nullptr);
    // The chooser of another program (see TModoMultEmp).
    TFrMultEmp(TModoMultEmp modo, QWidget* parent = nullptr);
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

    bool ModoRetaguarda() const { return static_cast<bool>(m_modo.ConectaRetaguarda); }
    void ConectaSoRetaguarda(const QString& endereco);
    // The status labels while connecting, and after a failed connection.
    void Conectando();
    void ErroConexao(const QString& log, const QString& erro);

    Ui::TFrMultEmp ui;
    TModoMultEmp m_modo;
    QString m_conexao;
    QSqlTableModel* Tabela = nullptr;
    int m_linhaEditada = -1;
    bool m_incluindo = false;
};
