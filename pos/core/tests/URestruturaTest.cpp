// The upgrade window: the hand-off to the updater, the back-office checks of
// a terminal that demands the back office, the build decision and the
// upgrade run one second after the window shows.
#include "URestrutura.h"

#include "PartidaTeste.h"
#include "TerminalTeste.h"
#include "UCaminhos.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UModal.h"
#include "UProcesso.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Inicio {
    QString programa;
    QStringList argumentos;
};

// Records the programs started instead of starting them.
class GravaInicios {
public:
    GravaInicios() {
        velk::DefineLancador([this](const QString& programa, const QStringList& args, bool) {
            inicios.push_back({QFileInfo(programa).fileName(), args});
            velk::ResultadoProcesso r;
            r.iniciado = true;
            return r;
        });
    }
    ~GravaInicios() { velk::DefineLancador({}); }
    std::vector<Inicio> inicios;
};

void Escreve(const QString& relativo, const QByteArray& conteudo) {
    const QString arquivo = velk::PastaPrograma() + relativo;
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(conteudo);
}

// The updater's files of an earlier test of this process are gone.
void LimpaAtualizador() {
    for (const char* nome : {"update", "VELK_NFCe_Update", "VELK_NFCe_Update_"})
        QFile::remove(velk::PastaPrograma() + QString::fromLatin1(nome));
    QDir(velk::PastaPrograma() + QStringLiteral("Atualizacao")).removeRecursively();
}

QByteArray Le(const QString& relativo) {
    QFile f(velk::PastaPrograma() + relativo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Equal builds: nothing to upgrade, the window is never shown; the updater is
// started without arguments at every start, also when a newer version is known
// but its installer has not arrived yet.
TEST(Restrutura, SemAtualizacaoIniciaOAtualizadorSemArgumentos) {
    const struct {
        const char* update;
        bool instalador;
    } casos[] = {{nullptr, false}, {"1272", false}, {"1271", true}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.update ? c.update : "sem arquivo update");
        teste::TerminalTeste terminal;
        LimpaAtualizador();
        if (c.update)
            Escreve(QStringLiteral("update"),
                    QByteArray("[ConfiguracaoLocal]\r\nversao=") + c.update + "\r\n");
        if (c.instalador)
            Escreve(QStringLiteral("Atualizacao/AT_NFCe.exe"), "instalador");
        TDMVELK velkDm;
        TDM dm;
        GravaInicios grava;
        AtualizaBanco.clear();
        TFrmRestrutura janela;
        EXPECT_EQ(AtualizaBanco, QStringLiteral("N"));
        EXPECT_EQ(BuildPrograma, 1271);
        EXPECT_EQ(BuildBanco, 1271);
        EXPECT_FALSE(janela.isVisible());
        ASSERT_EQ(grava.inicios.size(), 1u);
        EXPECT_EQ(grava.inicios[0].programa, QStringLiteral("VELK_NFCe_Update"));
        EXPECT_TRUE(grava.inicios[0].argumentos.isEmpty());
    }
}

// A newer updater delivered beside the running one takes its place before it
// is started.
TEST(Restrutura, AtualizadorNovoSubstituiOAntigo) {
    teste::TerminalTeste terminal;
    LimpaAtualizador();
    Escreve(QStringLiteral("VELK_NFCe_Update"), "antigo");
    Escreve(QStringLiteral("VELK_NFCe_Update_"), "novo");
    TDMVELK velkDm;
    TDM dm;
    GravaInicios grava;
    TFrmRestrutura janela;
    EXPECT_EQ(Le(QStringLiteral("VELK_NFCe_Update")), QByteArray("novo"));
    EXPECT_FALSE(QFileInfo::exists(velk::PastaPrograma() + QStringLiteral("VELK_NFCe_Update_")));
    ASSERT_EQ(grava.inicios.size(), 1u);
    EXPECT_EQ(grava.inicios[0].programa, QStringLiteral("VELK_NFCe_Update"));
}

// A downloaded installer of a newer version: the updater gets the start with
// "update_now" and this process ends.
TEST(Restrutura, InstaladorBaixadoEntregaAoAtualizador) {
    teste::TerminalTeste terminal;
    LimpaAtualizador();
    Escreve(QStringLiteral("update"), "[ConfiguracaoLocal]\r\nversao=1272\r\n");
    Escreve(QStringLiteral("Atualizacao/AT_NFCe.exe"), "instalador");
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            teste::ImprimeInicios();
            TDMVELK velkDm;
            TDM dm;
            TFrmRestrutura janela;
        },
        testing::ExitedWithCode(0), "^\\[inicia\\] VELK_NFCe_Update update_now\n$");
}

// A terminal that demands the back office cannot start without it.
TEST(Restrutura, SemConexaoComOVELKEncerra) {
    teste::TerminalTeste terminal;
    terminal.sql(QStringLiteral("UPDATE PARAMETROS SET NFCE_SERV_ON = 'S';"));
    LimpaAtualizador();
    teste::EscreveConfIni(QStringLiteral("[ConfiguracaoLocal]\nCaminhoBancoServer=%1\n"
                                         "CaminhoBancoVELK=127.0.0.1:/nao/existe/VELK.FDB\n"
                                         "Empresa=1\n")
                              .arg(terminal.banco().endereco()));
    EXPECT_EXIT(
        {
            teste::FilhoImprime();
            TDMVELK velkDm;
            TDM dm;
            TFrmRestrutura janela;
        },
        testing::ExitedWithCode(0),
        QRegularExpression::escape(
            QStringLiteral("[Sem conexão com VELK - x001] Não foi possível conectar ao SERVIDOR "
                           "VELK!\r\rVerifique se este pc esta conectado na mesma REDE do SERVIDOR "
                           "do VELK;\rVerifique se o SERVIDOR do VELK esta ligado e conectado na "
                           "REDE;\rVerifique se o Firebird esta rodando nesse pc e no pc do "
                           "SERVIDOR VELK;\rVerifique se configurações do CONF.INI da NFC-e estão "
                           "corretas;\r\rO VELK NFC-e será finalizado!\n"))
            .toStdString());
}

// Another company's back office ends the start of a terminal that demands it.
TEST(Restrutura, OutraEmpresaNoVELKEncerra) {
    teste::OpcoesMundoVELK o;
    o.sqlTerminal = QStringLiteral("UPDATE PARAMETROS SET NFCE_SERV_ON = 'S';");
    o.sqlRetaguarda = QStringLiteral("UPDATE EMPRESA SET CPF_CGC = '99888777000166';");
    teste::MundoVELK m(o);
    LimpaAtualizador();
    m.dm().IBDatabase.Disconnect(); // the child connects on its own
    EXPECT_EXIT(
        {
            teste::FilhoImprime();
            TFrmRestrutura janela;
        },
        testing::ExitedWithCode(0),
        QRegularExpression::escape(QStringLiteral("[CNPJ não confere com VELK - x002] ATENÇÃO: "
                                                  "CNPJ da NFC-e diferente do SERVIDOR VELK!"))
            .toStdString());
}

// A database at build 1255: the window runs the chain up to the program's
// build once it has been shown, then starts the program again with "update".
TEST(Restrutura, BancoAntigoAtualizaEReinicia) {
    teste::MundoCompleto m;
    LimpaAtualizador();
    m.sql(QStringLiteral("UPDATE SYSTEM SET BUILD = 1255;"));
    m.dm().IBDatabase.Disconnect(); // the child connects on its own
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            teste::ImprimeInicios();
            m.dm().IBDatabase.Connect();
            TFrmRestrutura janela;
            if (AtualizaBanco != u"S" || BuildBanco != 1255)
                std::abort();
            velk::DefineTratadorModal([](QDialog& d) {
                // The window closes itself once the upgrade has run.
                (void)QTest::qWaitFor([&d] { return !d.isVisible(); }, 120000);
            });
            velk::ExecModal(janela);
        },
        testing::ExitedWithCode(0),
        "\\[inicia\\] VELK_NFCe_Update\n(.|\n)*\\[inicia\\] velk_pos_core_tests update\n$");
    EXPECT_EQ(m.linha(QStringLiteral("SELECT BUILD FROM SYSTEM")), QStringLiteral("1271"));
}
