/*
 * Sets up an upgraded terminal and a back office for start-up tests, and lets a death test's child
 * print what it does. The constructor creates both databases, writes the settings naming them,
 * runs the upgrade, and only then applies the caller's statements and creates the data modules.
 * FilhoImprime replaces the launcher and the modal handler, so program starts and windows become
 * stderr lines for the parent to match.
 */
#include "PartidaTeste.h"

#include "TerminalTeste.h"
#include "UProcesso.h"
#include "URestruturaBanco.h"
#include "VelkTeste.h"

#include "Func.h"

#include "BancoTeste.h"
#include <QFileInfo>
#include <QLocale>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QWidget>

#include <cstdio>
#include <gtest/gtest.h>

namespace teste {

namespace {

QStringList Linhas(QSqlDatabase db, const QString& consulta) {
    return velk::teste::LinhasDaConsulta(db, consulta);
}

} // namespace

MundoCompleto::MundoCompleto(const OpcoesMundoVELK& opcoes) {
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // A loopback address keeps the internet check from depending on the network of the machine
    // running the tests.
    DefineEnderecoVerificaInternet(QStringLiteral("https://127.0.0.1:1/"));
    m_terminal = std::make_unique<velk::teste::BancoTerminalTeste>(true);
    velk::teste::OpcoesRetaguarda r;
    r.demo = true;
    m_retaguarda = std::make_unique<velk::teste::BancoRetaguardaTeste>(r);
    EscreveInstalacao();
    EscreveConfIni(QStringLiteral("[ConfiguracaoLocal]\nCaminhoBancoServer=%1\n"
                                  "CaminhoBancoVELK=%2\nEmpresa=1\nCaixa=001\n")
                       .arg(m_terminal->endereco(), m_retaguarda->endereco()));
    // The upgrade is given no address, so both settings files must be written by now. EXPECT is
    // used because ASSERT does not compile in a constructor; a wrong build is reported and the
    // setup goes on.
    EXPECT_EQ(AtualizaBancoTerminal(), 1271);
    // Set before the caller's statements, so a test can put another value through sqlTerminal.
    sql(QStringLiteral("UPDATE PARAMETROS SET NFCE_SERV_ON = 'N';"));
    if (!opcoes.sqlTerminal.isEmpty())
        sql(opcoes.sqlTerminal);
    if (!opcoes.sqlRetaguarda.isEmpty())
        sqlRetaguarda(opcoes.sqlRetaguarda);
    CodEmpresa = 1;
    CodCaixa = 1;
    SerieNFCe = 1;
    MultiEmpresa = false;
    VersaoBanco = QStringLiteral("1.2.7.1");
    m_velk = std::make_unique<TDMVELK>();
    m_dm = std::make_unique<TDM>();
    m_dm->IBDatabase.Server = QStringLiteral("127.0.0.1");
    m_dm->IBDatabase.Database = m_terminal->caminho();
    m_dm->IBDatabase.Connect();
    // IBDataAuto only gets its address here; unlike IBDatabase it is not opened.
    m_dm->IBDataAuto.Server = QStringLiteral("127.0.0.1");
    m_dm->IBDataAuto.Database = m_terminal->caminho();
}

MundoCompleto::~MundoCompleto() {
    m_dm.reset();
    m_velk.reset();
}

QString MundoCompleto::linha(const QString& consulta) {
    return Linhas(m_terminal->conexao(), consulta).value(0);
}

QString MundoCompleto::linhaRetaguarda(const QString& consulta) {
    return Linhas(m_retaguarda->conexao(), consulta).value(0);
}

QString MundoCompleto::linhas(const QString& consulta) {
    return Linhas(m_terminal->conexao(), consulta).join(u'\n');
}

void ImprimeInicios() {
    velk::DefineLancador([](const QString& programa, const QStringList& args, bool) {
        std::fprintf(stderr, "[inicia] %s%s%s\n",
                     QFileInfo(programa).fileName().toUtf8().constData(), args.isEmpty() ? "" : " ",
                     args.join(u' ').toUtf8().constData());
        // Flushed at once, so the line is out even if the process ends right after.
        std::fflush(stderr);
        velk::ResultadoProcesso r;
        r.iniciado = true;
        return r;
    });
}

void FilhoImprime() {
    velk::teste::EsperaFimDoProcesso();
    ImprimeInicios();
    RespondeEImprime();
}

void GuardaTela(QWidget& janela, const QString& nome) {
    const QString arquivo = velk::teste::PastaSaidaTeste(QStringLiteral("screens")) + u'/' + nome +
                            QStringLiteral(".png");
    EXPECT_TRUE(janela.grab().save(arquivo)) << arquivo.toStdString();
}

} // namespace teste
