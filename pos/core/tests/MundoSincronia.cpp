/*
 * Builds a MundoVELK with further terminal columns, connects its back-office module and gives
 * three more connections the terminal's address. It then sets the program's global exchange flags
 * and dates to a known start, so that one test does not inherit them from another. The destructor
 * runs EsperaJobs first, because jobs may still be using the databases that go away with the
 * world.
 */
#include "MundoSincronia.h"

#include "ULog.h"
#include "UMultiThreadNew.h"
#include "VelkTeste.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>

namespace teste {

namespace {

QString LeArquivo(const QString& arquivo) {
    QFile f(arquivo);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << arquivo.toStdString();
    return QString::fromUtf8(f.readAll());
}

} // namespace

MundoSincronia::MundoSincronia(const QString& sqlTerminal, const QString& sqlRetaguarda) {
    OpcoesMundoVELK o;
    // The script runs before the caller's statements, so those may already use the columns it
    // adds.
    o.sqlTerminal = LeArquivo(velk::teste::PastaDados() +
                              QStringLiteral("/terminal-colunas-da-sincronia.sql")) +
                    u'\n' + sqlTerminal;
    o.sqlRetaguarda = sqlRetaguarda;
    m_mundo = std::make_unique<MundoVELK>(o);
    EXPECT_TRUE(m_mundo->velk().ConexaoVELK());
    TDM& dm = m_mundo->dm();
    for (TConexaoFirebird* c : {&dm.IBServer, &dm.IBDataEstoque, &dm.IBDataClientes}) {
        c->Server = dm.IBDatabase.Server;
        c->Database = dm.IBDatabase.Database;
    }
    AtualizandoEstoque = false;
    AtualizandoClientes = false;
    CancelaAtualizacao = false;
    MultiLoja = false;
    ReformaTributaria = false;
    BaixaProdutoCompostoKit = false;
    DataAtualizacaoEstoque = QDateTime();
    DataAtualizacaoClientes = QDateTime();
}

MundoSincronia::~MundoSincronia() {
    EsperaJobs();
    m_mundo.reset();
    // A failing test shows what the program logged.
    if (::testing::Test::HasFailure()) {
        // Read after the world is gone, so anything logged during its teardown is included.
        QFile log(velk::ArquivoLog());
        if (log.open(QIODevice::ReadOnly))
            std::fprintf(stderr, "---- log ----\n%s\n", log.readAll().constData());
    }
}

QStringList MundoSincronia::linhasRetaguarda(const QString& consulta) {
    if (m_conexaoRetaguarda.isEmpty())
        m_conexaoRetaguarda = m_mundo->retaguarda().conexao().connectionName();
    return velk::teste::LinhasDaConsulta(QSqlDatabase::database(m_conexaoRetaguarda), consulta);
}

QString MundoSincronia::retaguarda(const QString& consulta) {
    // An empty list gives an empty string here, so no row reads as "".
    return linhasRetaguarda(consulta).value(0);
}

void EsperaJobs() {
    // No timing assumption: the jobs end by themselves; the deadline only
    // turns a hang into a failure.
    QDeadlineTimer limite(300000);
    while (ListaMultiThread.Count() > 0 && !limite.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    EXPECT_EQ(ListaMultiThread.Count(), 0);
    // One more pass handles events the last job posted after the loop's final pass.
    QCoreApplication::processEvents();
}

} // namespace teste
