#include "UBanco.h"

#include "TerminalTeste.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>

TEST(EnderecoBanco, HostDoisPontosCaminho) {
    struct Caso {
        const char* endereco;
        const char* servidor;
        const char* caminho;
    };
    const Caso casos[] = {
        {"127.0.0.1:C:\\VELKFRENTE\\Database\\FRENTE.FDB", "127.0.0.1",
         "C:\\VELKFRENTE\\Database\\FRENTE.FDB"},
        {"servidor:/dados/FRENTE.FDB", "servidor", "/dados/FRENTE.FDB"},
        {" 192.168.0.10 :  D:\\VELK\\FRENTE.FDB  ", "192.168.0.10", "D:\\VELK\\FRENTE.FDB"},
        // Without a host the path is on this computer.
        {"C:\\VELKFRENTE\\Database\\FRENTE.FDB", "", "C:\\VELKFRENTE\\Database\\FRENTE.FDB"},
        {"/var/lib/velk/FRENTE.FDB", "", "/var/lib/velk/FRENTE.FDB"},
        {"FRENTE.FDB", "", "FRENTE.FDB"},
        {"", "", ""},
        {"servidor:", "servidor", ""},
    };
    for (const Caso& c : casos) {
        const TEnderecoBanco e = SeparaEnderecoBanco(QString::fromUtf8(c.endereco));
        EXPECT_EQ(e.Servidor, QString::fromUtf8(c.servidor)) << c.endereco;
        EXPECT_EQ(e.Caminho, QString::fromUtf8(c.caminho)) << c.endereco;
    }
}

TEST(EnderecoBanco, CaminhoCortadoEm255) {
    const QString longo = QStringLiteral("h:") + QString(300, u'x');
    EXPECT_EQ(SeparaEnderecoBanco(longo).Caminho, QString(255, u'x'));
}

TEST(EnderecoBanco, NomeSqlSoDeLiteraisValidos) {
    constexpr NomeSql tabela("CAIXA");
    EXPECT_EQ(tabela.Texto(), QStringLiteral("CAIXA"));
    EXPECT_EQ(NomeSql("NFCE_NUMERO").Texto(), QStringLiteral("NFCE_NUMERO"));
    // NomeSql("CAIXA; DROP") or a runtime text does not compile.
}

namespace {

// Records this connection has read so far (the attachment's statistics, in
// a transaction of its own so the snapshot is fresh).
qint64 LeiturasDaConexao(const QSqlDatabase& db) {
    TTransacao t(db);
    QSqlQuery q = ExecutaSql(
        db, QStringLiteral("SELECT R.MON$RECORD_SEQ_READS + R.MON$RECORD_IDX_READS FROM "
                           "MON$ATTACHMENTS A JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = "
                           "A.MON$STAT_ID WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION"));
    const qint64 n = q.next() ? q.value(0).toLongLong() : -1;
    q.finish();
    t.Commit();
    return n;
}

const QString SqlProdutos = QStringLiteral(
    "SELECT P.COD_PRO, P.DESC_CUPOM, P.VALOR_PRO, P.PROMOCAO_PRO, P.PRECO_CUSTO, P.REFERENCIA_PRO "
    "AS "
    "UNIDADE, P.ULTIMA_ALTERACAO FROM PRODUTO P WHERE P.COD_PRO <= :ATE ORDER BY P.COD_PRO");

} // namespace

// Every row and column read through the shared reader equals what Qt's own
// record of the row gives, by name (any case) and by position.
TEST(LinhasSql, MesmosValoresQueORegistroDoQt) {
    teste::TerminalTeste terminal;
    TConexaoFirebird c(QStringLiteral("linhas"));
    c.Database = terminal.banco().caminho();
    c.Connect();
    QSqlDatabase db = c.Banco();
    TTransacao t(db);
    QSqlQuery referencia = ExecutaSql(db, SqlProdutos, {{"ATE", 1000000}});
    TLinhasSql linhas = ConsultaSql(db, SqlProdutos, {{"ATE", 1000000}});
    int n = 0;
    while (referencia.next()) {
        ASSERT_TRUE(linhas.next());
        const QSqlRecord esperado = referencia.record();
        const QSqlRecord lido = linhas.Registro();
        ASSERT_EQ(lido.count(), esperado.count());
        for (int i = 0; i < esperado.count(); ++i) {
            const QString nome = esperado.fieldName(i);
            EXPECT_EQ(lido.fieldName(i), nome);
            EXPECT_EQ(lido.value(i), esperado.value(i)) << nome.toStdString();
            EXPECT_EQ(linhas.value(nome), esperado.value(i)) << nome.toStdString();
            EXPECT_EQ(linhas.value(nome.toLower()), esperado.value(i)) << nome.toStdString();
            EXPECT_EQ(linhas.value(i), esperado.value(i)) << nome.toStdString();
        }
        EXPECT_FALSE(linhas.value("NAO_EXISTE").isValid());
        EXPECT_EQ(linhas.Coluna(QStringLiteral("UNIDADE")), 5);
        ++n;
    }
    EXPECT_FALSE(linhas.next());
    EXPECT_GT(n, 0);
    EXPECT_EQ(RegistrosSql(db, SqlProdutos, {{"ATE", 1000000}}).size(), std::size_t(n));
    EXPECT_TRUE(PrimeiraLinhaSql(db, SqlProdutos, {{"ATE", -1}}).isEmpty());
    t.Commit();
}

// Scaled columns as the terminal keeps quantities, prices and discounts: a
// value under 0,001 comes from the driver with an exponent ("1e-04"), and is
// read as the amount it is, the smallest quantity of a weighed item included.
TEST(ValorMonetario, LeOsNumericosDoBanco) {
    teste::TerminalTeste terminal;
    TConexaoFirebird c(QStringLiteral("valores"));
    c.Database = terminal.banco().caminho();
    c.Connect();
    QSqlDatabase db = c.Banco();
    TTransacao t(db);
    for (const char* valor : {"0.0001", "-0.0001", "0.0002", "0.0005", "0.0009", "0.0012",
                              "10000.0000", "100000000.0000", "0.0010", "0.0100", "0.1000",
                              "1.0000", "12.3456", "150.0000", "99999999.9999", "-12345678.0001"}) {
        QSqlQuery q = ExecutaSql(
            db, QStringLiteral("SELECT CAST(%1 AS NUMERIC(18,4)) FROM RDB$DATABASE").arg(valor));
        ASSERT_TRUE(q.next());
        velk::Currency lido;
        EXPECT_NO_THROW(lido = ValorMonetario(q.value(0))) << valor;
        EXPECT_EQ(lido.ParaTextoXml(4).toStdString(), valor) << q.value(0).toString().toStdString();
    }
    // What no number is stays refused.
    EXPECT_THROW(ValorMonetario(QStringLiteral("1e")), EBancoErro);
    EXPECT_THROW(ValorMonetario(QStringLiteral("nan")), EBancoErro);
    EXPECT_THROW(ValorMonetario(QStringLiteral("1e300")), EBancoErro);
    t.Commit();
}

// A statement run again on the same connection reads no catalogue for its
// column list: it reads as many records as reading it by position does. A
// new connection takes the list again.
TEST(LinhasSql, ListaDeColunasUmaVezPorConexao) {
    teste::TerminalTeste terminal;
    TConexaoFirebird c(QStringLiteral("linhas"));
    c.Database = terminal.banco().caminho();
    const auto leituras = [&](const std::function<void(const QSqlDatabase&)>& consulta) {
        QSqlDatabase db = c.Banco();
        const qint64 antes = LeiturasDaConexao(db);
        {
            TTransacao t(db);
            consulta(db);
            t.Commit();
        }
        // The statistics query itself reads the same records each time.
        return LeiturasDaConexao(db) - antes;
    };
    const auto porNome = [](const QSqlDatabase& db) {
        TLinhasSql l = ConsultaSql(db, SqlProdutos, {{"ATE", 3}});
        while (l.next())
            l.value("VALOR_PRO");
    };
    const auto porPosicao = [](const QSqlDatabase& db) {
        QSqlQuery q = ExecutaSql(db, SqlProdutos, {{"ATE", 3}});
        while (q.next())
            q.value(2);
    };
    for (int conexao = 0; conexao < 2; ++conexao) {
        c.Connect();
        leituras(porPosicao); // the server's own first reads of the tables
        const qint64 primeira = leituras(porNome);
        const qint64 segunda = leituras(porNome);
        const qint64 posicao = leituras(porPosicao);
        EXPECT_GT(primeira, posicao) << "conexão " << conexao;
        EXPECT_EQ(segunda, posicao) << "conexão " << conexao;
        c.Disconnect();
    }
}

// A connection belongs to the thread that opened it: any other thread sees
// it open, and neither uses, closes nor reopens it (each would act on a
// connection Qt gives that thread only); the owner closes it.
TEST(ConexaoFirebird, DeOutraThreadAbertaMasIntocavel) {
    teste::TerminalTeste terminal;
    TConexaoFirebird c(QStringLiteral("dono"));
    c.Database = terminal.banco().caminho();
    std::promise<void> aberta, podeFechar, fechada;
    std::thread dono([&] {
        c.Connect();
        aberta.set_value();
        podeFechar.get_future().wait();
        c.Disconnect();
        fechada.set_value();
    });
    aberta.get_future().wait();
    EXPECT_TRUE(c.Connected());
    const std::string erro = "conexão dono aberta por outra thread";
    const auto mensagem = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const EBancoErro& e) {
            return std::string(e.what());
        }
        return std::string("sem erro");
    };
    EXPECT_EQ(mensagem([&] { c.Banco(); }), erro);
    EXPECT_EQ(mensagem([&] { c.Disconnect(); }), erro);
    EXPECT_EQ(mensagem([&] { c.Connect(); }), erro);
    EXPECT_TRUE(c.Connected());
    podeFechar.set_value();
    fechada.get_future().wait();
    dono.join();
    EXPECT_FALSE(c.Connected());
    // Closed, it is this thread's to open.
    c.Connect();
    EXPECT_TRUE(c.Connected());
    c.Disconnect();
}

// A connection that reconnects by itself opens again on use, on the thread
// that uses it (a new attachment); the others say they are closed.
TEST(ConexaoFirebird, ReconectaNoUsoQuandoFechada) {
    teste::TerminalTeste terminal;
    const auto anexo = [](const QSqlDatabase& db) {
        QSqlQuery q = ExecutaSql(db, QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
        return q.next() ? q.value(0).toLongLong() : -1;
    };
    TConexaoFirebird fixa(QStringLiteral("fixa"));
    fixa.Database = terminal.banco().caminho();
    try {
        fixa.Banco();
        ADD_FAILURE() << "a fechada sem reconexão abriu";
    } catch (const EBancoErro& e) {
        EXPECT_EQ(std::string(e.what()), "conexão fixa fechada");
    }
    TConexaoFirebird c(QStringLiteral("religa"));
    c.Database = terminal.banco().caminho();
    c.ReconectaAutomaticamente = true;
    const qint64 primeiro = anexo(c.Banco());
    EXPECT_GT(primeiro, 0);
    EXPECT_TRUE(c.Connected());
    EXPECT_EQ(anexo(c.Banco()), primeiro);
    c.Disconnect();
    EXPECT_FALSE(c.Connected());
    // Closed, it is not taken over by another thread that happens to use it.
    std::thread alheia([&] {
        try {
            c.Banco();
            ADD_FAILURE() << "outra thread reabriu a conexão";
        } catch (const EBancoErro& e) {
            EXPECT_EQ(std::string(e.what()), "conexão religa fechada");
        }
    });
    alheia.join();
    EXPECT_FALSE(c.Connected());
    const qint64 segundo = anexo(c.Banco());
    EXPECT_GT(segundo, primeiro);
    // Another thread uses a copy of its own.
    std::thread outra([&] {
        const auto propria = c.Copia(QStringLiteral("copia"));
        EXPECT_EQ(propria->Database, c.Database);
        EXPECT_FALSE(propria->Connected());
        propria->Connect();
        EXPECT_NE(anexo(propria->Banco()), segundo);
    });
    outra.join();
    EXPECT_EQ(anexo(c.Banco()), segundo);
}

namespace {

// The attachment a connection is on (the server's number).
qint64 Anexo(const QSqlDatabase& db) {
    QSqlQuery q = ExecutaSql(db, QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
    return q.next() ? q.value(0).toLongLong() : -1;
}

QString ValorQueda(const QSqlDatabase& db) {
    QSqlQuery q = ExecutaSql(db, QStringLiteral("SELECT N FROM QUEDA"));
    return q.next() ? q.value(0).toString() : QStringLiteral("<nenhum>");
}

std::string ErroDe(const std::function<void()>& uso) {
    try {
        uso();
    } catch (const EBancoInacessivel& e) {
        return "inacessível: " + std::string(e.what());
    } catch (const std::exception& e) {
        return "erro: " + std::string(e.what());
    }
    return "sem erro";
}

} // namespace

// The database shut down by its administrator (gfix -shut full -force 0) and
// brought back online while a connection of the program is open: whatever
// the connection is used for next starts on a new attachment, with no
// Connect of the caller; while the database is down each use says which
// database cannot be reached; a unit of work open when the attachment was
// lost fails and leaves nothing behind.
TEST(ConexaoFirebird, BancoDesligadoEReligadoVoltaNoUso) {
    teste::TerminalTeste terminal;
    terminal.sql(QStringLiteral("CREATE TABLE QUEDA (N INTEGER); COMMIT; INSERT INTO QUEDA "
                                "VALUES (0);"));
    TConexaoFirebird c(QStringLiteral("IBDatabase"));
    c.Server = QStringLiteral("127.0.0.1");
    c.Database = terminal.banco().caminho();
    c.Connect();
    // Each road a caller takes first after the database came back.
    struct Uso {
        const char* nome;
        std::function<QString(QSqlDatabase)> faz; // what it read afterwards
    };
    const Uso usos[] = {
        {"transação que grava",
         [](QSqlDatabase db) {
             TTransacao t(db);
             ExecutaSql(db, QStringLiteral("UPDATE QUEDA SET N = N + 1"));
             const QString v = ValorQueda(db);
             t.Commit();
             return v;
         }},
        {"leitura fora de transação", [](QSqlDatabase db) { return ValorQueda(db); }},
        {"gravação fora de transação",
         [](QSqlDatabase db) {
             ExecutaSql(db, QStringLiteral("UPDATE QUEDA SET N = N + 10"));
             return ValorQueda(db);
         }},
    };
    const char* const esperados[] = {"1", "1", "11"};
    qint64 anterior = Anexo(c.Banco());
    for (size_t i = 0; i < std::size(usos); ++i) {
        SCOPED_TRACE(usos[i].nome);
        QSqlDatabase db = c.Banco(); // as a caller keeps it
        terminal.banco().desliga();
        terminal.banco().religa();
        EXPECT_EQ(usos[i].faz(db).toStdString(), esperados[i]);
        const qint64 agora = Anexo(c.Banco());
        EXPECT_NE(agora, anterior);
        anterior = agora;
    }

    // A unit of work open when the database goes down: its statements fail,
    // its write is gone with the attachment, the caller hears of it.
    {
        QSqlDatabase db = c.Banco();
        TTransacao t(db);
        ExecutaSql(db, QStringLiteral("UPDATE QUEDA SET N = 100"));
        terminal.banco().desliga();
        EXPECT_EQ(ErroDe([&] {
                      ExecutaSql(db, QStringLiteral("UPDATE QUEDA SET N = 200"));
                  }).rfind("erro: ", 0),
                  0u);
        EXPECT_EQ(ErroDe([&] { t.Commit(); }).rfind("erro: ", 0), 0u);
    }

    // Down: every use names the database that cannot be reached.
    const std::string inacessivel =
        "inacessível: Não foi possível conectar ao Banco de Dados, verifique as configurações de "
        "conexão!\n\nIP: 127.0.0.1\nLocal: " +
        terminal.banco().caminho().toStdString() + "\n\n";
    for (const auto& [nome, uso] :
         std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"transação", [&] { TTransacao t(c.Banco()); }},
             {"consulta", [&] { ValorQueda(c.Banco()); }},
             {"conferida", [&] { c.BancoConferido(); }},
         }) {
        const std::string erro = ErroDe(uso);
        EXPECT_EQ(erro.rfind(inacessivel, 0), 0u) << nome << ": " << erro;
        EXPECT_NE(erro.find("shutdown"), std::string::npos) << nome << ": " << erro;
    }
    terminal.banco().religa();
    EXPECT_EQ(ValorQueda(c.BancoConferido()).toStdString(), "11");
    EXPECT_NE(Anexo(c.Banco()), anterior);
}
