/*
 * Builds the world for back-office link tests and reads values back from its two databases. The
 * constructor prepares both databases completely, then writes CONF.INI, sets the globals and
 * creates the data modules, so the modules meet finished tables and settings. The read helpers
 * keep each connection's name after first use and look it up again by that name. GuardaTexto
 * supplies a window answer that records the message before closing it.
 */
#include "RetaguardaTeste.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace teste {

namespace {

// What the upgrade adds to the terminal database for the back-office link,
// beyond the start-up's columns.
const char* const ColunasLink = R"(
ALTER TABLE PARAMETROS ADD SMTP_CONEXAO_SEGURA_TLS CHAR(1), ADD SMTP_CONEXAO_SEGURA_SSL CHAR(1);
CREATE TABLE LOJAS (CODIGO INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(100));
CREATE TABLE LOJAS_ESTOQUE (CODIGO INTEGER NOT NULL PRIMARY KEY, COD_LOJA INTEGER NOT NULL,
  COD_PRO INTEGER NOT NULL, ESTOQUE DOUBLE PRECISION NOT NULL);
)";

} // namespace

MundoVELK::MundoVELK(const OpcoesMundoVELK& opcoes) {
    m_terminal = std::make_unique<TerminalTeste>();
    // The link's tables come first, so the caller's statements can fill LOJAS or LOJAS_ESTOQUE.
    m_terminal->sql(QString::fromLatin1(ColunasLink));
    if (!opcoes.sqlTerminal.isEmpty())
        m_terminal->sql(opcoes.sqlTerminal);
    velk::teste::OpcoesRetaguarda r;
    r.demo = true;
    m_retaguarda = std::make_unique<velk::teste::BancoRetaguardaTeste>(r);
    if (!opcoes.sqlRetaguarda.isEmpty())
        m_retaguarda->executaSql(opcoes.sqlRetaguarda);
    EscreveConfIni(QStringLiteral("[ConfiguracaoLocal]\nCaminhoBancoServer=%1\n"
                                  "CaminhoBancoVELK=%2\nEmpresa=1\nCaixa=001\n")
                       .arg(m_terminal->banco().endereco(), m_retaguarda->endereco()));
    CodEmpresa = 1;
    CodCaixa = 1;
    VersaoBanco = QStringLiteral("1.2.7.1");
    m_velk = std::make_unique<TDMVELK>();
    m_dm = std::make_unique<TDM>();
    m_dm->IBDatabase.Server = QStringLiteral("127.0.0.1");
    m_dm->IBDatabase.Database = m_terminal->banco().caminho();
    m_dm->IBDatabase.Connect();
}

MundoVELK::~MundoVELK() {
    // The modules' connections go before the databases are dropped.
    m_dm.reset();
    m_velk.reset();
}

QVariant MundoVELK::valorRetaguarda(const QString& consulta) {
    if (m_conexaoRetaguarda.isEmpty())
        m_conexaoRetaguarda = m_retaguarda->conexao().connectionName();
    QSqlDatabase db = QSqlDatabase::database(m_conexaoRetaguarda);
    QVariant v;
    {
        QSqlQuery q(db);
        // A statement that fails and one that finds no row both give a null QVariant;
        // linhaTerminal, in contrast, reports a failed statement to the test.
        if (q.exec(consulta) && q.next())
            v = q.value(0);
    }
    db.commit();
    return v;
}

QString MundoVELK::linhaTerminal(const QString& consulta) {
    if (m_conexaoTerminal.isEmpty())
        m_conexaoTerminal = m_terminal->banco().conexao().connectionName();
    QSqlDatabase db = QSqlDatabase::database(m_conexaoTerminal);
    QStringList valores;
    {
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(consulta)) << consulta.toStdString();
        // A row holding 7, null and " A " gives "7|<nulo>|A". The marker keeps null apart from an
        // empty text, which leaves nothing between the bars.
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                valores << (q.value(i).isNull() ? QStringLiteral("<nulo>")
                                                : q.value(i).toString().trimmed());
    }
    db.commit();
    return valores.join(u'|');
}

std::function<void(QDialog&)> GuardaTexto(QString& texto) {
    // The text is captured by reference, so the caller's string must outlive the returned
    // function.
    return [&texto](QDialog& janela) {
        // The text is taken before any button is pressed, since the click may close the window. A
        // window with neither a Men label nor a message box leaves the string as it was.
        if (auto* men = janela.findChild<QLabel*>(QStringLiteral("Men")))
            texto = men->text();
        else if (auto* caixa = qobject_cast<QMessageBox*>(&janela))
            texto = caixa->text();
        if (auto* sim = janela.findChild<QAbstractButton*>(QStringLiteral("Sim"))) {
            sim->click();
            return;
        }
        if (auto* caixa = qobject_cast<QMessageBox*>(&janela)) {
            QAbstractButton* botao = caixa->button(QMessageBox::Yes);
            if (!botao)
                botao = caixa->button(QMessageBox::Ok);
            if (botao) {
                botao->click();
                return;
            }
        }
        // With no known button, accepting the window still ends its modal loop, so the test does
        // not hang.
        janela.accept();
    };
}

} // namespace teste
