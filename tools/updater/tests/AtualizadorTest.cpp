// The updater program run for real against the fake update service, with the
// stand-in point of sale running from the program folder.
#include "MundoAtualizador.h"
#include "UAtualizador.h"
#include "UIniFile.h"
#include "UPrograma.h"
#include "UVersao.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

using namespace velk::teste;

namespace {

QString VersaoDe(const QString& arquivo) {
    return velk::LeVersaoExecutavel(arquivo);
}

// The updater run as this test program's child with `modo` as its argument
// (see AtualizadorSemServidor.DISABLED_Painel): each message it shows is
// answered and written out as AVISO[caption|text]; its log is the child's.
struct RodadaFilho {
    ResultadoFilho resultado;
    QString saida;
    QString log;
};

RodadaFilho RodaAtualizadorFilho(MundoAtualizador& m, const QString& modo) {
    RodadaFilho r;
    // The case name must match the DISABLED_Painel test below, and the three variables are the
    // ones it reads: they hand it the mode and the folders of m.
    r.resultado = RodaCasoComoFilho(QStringLiteral("AtualizadorSemServidor.DISABLED_Painel"),
                                    {{QStringLiteral("VELK_TESTE_ARGUMENTO"), modo},
                                     {QStringLiteral("VELK_TESTE_RAIZ"), m.raiz()},
                                     {QStringLiteral("VELK_TESTE_PROGRAMA"), m.programa()}});
    r.saida = QString::fromUtf8(r.resultado.saida);
    // The updater's code runs inside this test program's executable here, so the log carries that
    // file's name instead of the updater's.
    r.log = QString::fromUtf8(
        LeArquivo(m.programa() + QFileInfo(QCoreApplication::applicationFilePath()).fileName() +
                  QStringLiteral(".log")));
    return r;
}

// Must keep the exact shape DISABLED_Painel prints. The caption is the application display name,
// which the updater gives to its message boxes.
QString Aviso(const QString& texto) {
    return QStringLiteral("AVISO[VELK NFCe|%1]").arg(texto);
}

} // namespace

TEST(AtualizadorSemArgumento, BaixaOPacoteSemInstalar) {
    MundoAtualizador m;
    const QByteArray pacote = m.pacote(m.arquivosVersao(QStringLiteral("1.2.7.2")));
    m.publica(QStringLiteral("1.2.7.2"), pacote);
    const auto antes = m.resumos();

    EXPECT_EQ(m.executaAtualizador({}), 0);

    EXPECT_EQ(m.pedidosVersao(), 2) << "verificação de versão e passo de download";
    EXPECT_EQ(LeArquivo(m.arquivoPacote()), pacote);
    EXPECT_EQ(m.versaoIni(), QStringLiteral("1272"));
    EXPECT_EQ(m.resumos(), antes) << "nada instalado";
    // The download is written under a temporary name until complete; no such leftover may stay
    // beside the finished package.
    EXPECT_FALSE(QFileInfo::exists(m.arquivoPacote() + QStringLiteral(".parcial")));
    EXPECT_EQ(m.inicios(m.programa() + QStringLiteral("VELK_NFCe")).size(), 0);
}

TEST(AtualizadorSemArgumento, PacoteVazioEApagado) {
    MundoAtualizador m;
    // An empty file counts as no package: DownloadUpdate deletes an installer of size 0 and skips
    // its own INI write in that branch.
    m.publica(QStringLiteral("1.2.7.2"), QByteArray());
    EXPECT_EQ(m.executaAtualizador({}), 0);
    EXPECT_FALSE(QFileInfo::exists(m.arquivoPacote()));
    EXPECT_EQ(m.versaoIni(), QStringLiteral("1272")) << "gravada pela verificação de versão";
}

TEST(AtualizadorSemArgumento, SemInternetNadaEBaixado) {
    MundoAtualizador m;
    m.publica(QStringLiteral("1.2.7.2"), m.pacote(m.arquivosVersao(QStringLiteral("1.2.7.2"))));
    m.semInternet();
    EXPECT_EQ(m.executaAtualizador({}), 0);
    // The line must end right after the sentence. VerificaVersao appends the connection's error in
    // brackets when there is one, so its absence shows that PedeVersao took the path for an empty
    // reply.
    EXPECT_TRUE(m.log().contains(
        QStringLiteral(" - Erro ao obter versão: Não foi possível conectar ao servidor de "
                       "atualização %1.\n")
            .arg(m.servidor().url())))
        << m.log().toStdString();
    EXPECT_TRUE(m.servidor().requisicoes().empty());
    EXPECT_FALSE(QFileInfo::exists(m.arquivoPacote()));
    // PedeVersao raises before VerificaVersao gets to its INI write, so no version is stored.
    EXPECT_EQ(m.versaoIni(), QString());
}

// The updater of this test program's child, with the argument the parent
// gave: the message it shows is written out and answered.
TEST(AtualizadorSemServidor, DISABLED_Painel) {
    // The parent's world, not the one this test program made for itself.
    qputenv("VELK_ROOT", qgetenv("VELK_TESTE_RAIZ"));
    qputenv("VELK_PROGRAM_DIR", qgetenv("VELK_TESTE_PROGRAMA"));
    EsperaFimDoProcesso();
    RoteiroModal roteiro;
    // Without this answer the message box would hold the updater inside ExecModal, with nobody to
    // close it.
    roteiro.espera(QString(), [](QDialog& janela) {
        // The cast gives null for a dialog of another kind; "?" is then printed as the text, and
        // the parent's search for the expected message fails.
        auto* caixa = qobject_cast<QMessageBox*>(&janela);
        std::printf("AVISO[%s|%s]\n", qPrintable(janela.windowTitle()),
                    caixa ? qPrintable(caixa->text()) : "?");
        // Flushed at once: output to a pipe is buffered, and the parent needs the line however the
        // process ends afterwards.
        std::fflush(stdout);
        janela.accept();
    });
    // The first element stands for the program name, as in QApplication::arguments(); the mode
    // comes second.
    atualizador::ExecutaAtualizador(
        {QStringLiteral("VELK_NFCe_Update"), qEnvironmentVariable("VELK_TESTE_ARGUMENTO")});
    // Reached only if the updater returns, while FormCreate ends the process in the modes the
    // parent passes. The DISABLED_ prefix keeps this case out of ordinary runs, where it would end
    // the whole test program early.
    ADD_FAILURE() << "o atualizador não encerrou";
}

// Without an update server to ask the run ends: the check at each start only
// logs why, in plain words; the modes that show the panel also tell the user.
TEST(AtualizadorSemServidor, DizPorQueEEncerra) {
    // prepara takes the server away in one particular way. aviso is a function because one of the
    // messages contains the address of the fake service, known only once its world exists.
    struct Caso {
        const char* nome;
        std::function<void(MundoAtualizador&)> prepara;
        std::function<QString(MundoAtualizador&)> aviso;
    };
    const auto servidor = [](MundoAtualizador& m, const QString& endereco) {
        velk::TIniFile conf(m.raiz() + QStringLiteral("/etc/velk.ini"));
        // A failed ASSERT leaves only this lambda: the test is marked as failed, but the caller
        // still goes on to run the case.
        ASSERT_TRUE(conf.WriteString("Servicos", "Atualizacao", endereco));
    };
    const Caso casos[] = {
        {"sem servidor configurado", [&](MundoAtualizador& m) { servidor(m, QString()); },
         [](MundoAtualizador&) {
             return QStringLiteral("Nenhum servidor de atualização configurado.");
         }},
        {"servidor fora do ar",
         [&](MundoAtualizador& m) { servidor(m, QStringLiteral("https://127.0.0.1:1")); },
         [](MundoAtualizador&) {
             // Whatever error the connection itself reports goes to the log, in brackets; the user
             // is shown just this sentence.
             return QStringLiteral(
                 "Não foi possível conectar ao servidor de atualização https://127.0.0.1:1.");
         }},
        {"sem internet", [](MundoAtualizador& m) { m.semInternet(); },
         [](MundoAtualizador& m) {
             return QStringLiteral("Não foi possível conectar ao servidor de atualização %1.")
                 .arg(m.servidor().url());
         }},
    };
    const QString logFilho =
        QFileInfo(QCoreApplication::applicationFilePath()).fileName() + QStringLiteral(".log");
    for (const Caso& c : casos) {
        for (const QString& modo :
             {QString(), QStringLiteral("update_now_download"), QStringLiteral("update_now")}) {
            SCOPED_TRACE(std::string(c.nome) + " / " + modo.toStdString());
            MundoAtualizador m;
            m.publica(QStringLiteral("1.2.7.2"),
                      m.pacote(m.arquivosVersao(QStringLiteral("1.2.7.2"))));
            c.prepara(m);
            const QString aviso = c.aviso(m);
            QString log;
            // The background mode shows no message box for a missing server, so the updater can
            // run directly. The other two need the child case, which answers the box.
            if (modo.isEmpty()) {
                EXPECT_EQ(m.executaAtualizador({}), 0);
                log = m.log();
            } else {
                const ResultadoFilho r =
                    RodaCasoComoFilho(QStringLiteral("AtualizadorSemServidor.DISABLED_Painel"),
                                      {{QStringLiteral("VELK_TESTE_ARGUMENTO"), modo},
                                       {QStringLiteral("VELK_TESTE_RAIZ"), m.raiz()},
                                       {QStringLiteral("VELK_TESTE_PROGRAMA"), m.programa()}});
                ASSERT_TRUE(r.terminou) << r.saida.toStdString();
                EXPECT_EQ(r.codigo, 0) << r.saida.toStdString();
                EXPECT_TRUE(QString::fromUtf8(r.saida).contains(
                    QStringLiteral("AVISO[VELK NFCe|%1]").arg(aviso)))
                    << r.saida.toStdString();
                log = QString::fromUtf8(LeArquivo(m.programa() + logFilho));
            }
            // The match stops at the sentence and asks for no line end, since the connection's
            // error may follow it in brackets when the server is unreachable.
            EXPECT_TRUE(log.contains(QStringLiteral(" - Erro ao obter versão: ") + aviso))
                << log.toStdString();
            // "inteiro" belongs to the error StrToInt raises. PedeVersao must turn a missing
            // server or an empty reply into ESemServidor before any text is converted to a number,
            // or this wording would reach the log.
            EXPECT_FALSE(log.contains(QStringLiteral("inteiro"))) << log.toStdString();
            EXPECT_FALSE(log.contains(QStringLiteral("URL"))) << log.toStdString();
            // A package is published, yet VerificaVersao returns false and FormCreate ends the
            // program before its download step; with nothing staged there is nothing to install
            // either.
            EXPECT_FALSE(QFileInfo::exists(m.arquivoPacote()));
            EXPECT_EQ(m.versaoIni(), QString());
        }
    }
}

// A package staged before is checked without any update server: a damaged
// one is refused on screen and deleted, the point of sale untouched; the
// maker's whole package is installed. Nothing says there is no server then:
// something did happen.
TEST(AtualizadorSemServidor, PacoteGuardadoConferido) {
    // Both modes lead to the same place: when VerificaVersao returns false and a package is
    // staged, FormCreate goes straight to SequenciaInstalacao, so update_now_download does not
    // reach its download step.
    for (const bool danificado : {true, false}) {
        for (const QString& modo :
             {QStringLiteral("update_now"), QStringLiteral("update_now_download")}) {
            SCOPED_TRACE((danificado ? "danificado / " : "inteiro / ") + modo.toStdString());
            MundoAtualizador m;
            velk::TIniFile conf(m.raiz() + QStringLiteral("/etc/velk.ini"));
            ASSERT_TRUE(conf.WriteString("Servicos", "Atualizacao", QString()));
            OpcoesPacoteTeste o;
            // The archive carries other bytes for this file while the manifest keeps the digest of
            // the original, so the two no longer agree.
            if (danificado)
                o.conteudoNoArquivo.insert(QStringLiteral("Report/NFCe.json"),
                                           QByteArrayLiteral("{\"versao\":\"9.9.9.9\"}"));
            m.preparaPacote(m.pacote(m.arquivosVersao(QStringLiteral("1.2.7.2")), o));
            const QString pdv = m.programa() + QStringLiteral("VELK_NFCe");
            const auto antes = m.resumos();

            const RodadaFilho r = RodaAtualizadorFilho(m, modo);
            ASSERT_TRUE(r.resultado.terminou) << r.saida.toStdString();
            EXPECT_EQ(r.resultado.codigo, 0) << r.saida.toStdString();

            EXPECT_TRUE(r.log.contains(
                QStringLiteral(" - Erro ao obter versão: Nenhum servidor de atualização "
                               "configurado.")))
                << r.log.toStdString();
            // The reason is logged but not shown: VerificaVersao skips its message box when the
            // package file exists.
            EXPECT_FALSE(r.saida.contains(
                Aviso(QStringLiteral("Nenhum servidor de atualização configurado."))))
                << r.saida.toStdString();
            EXPECT_TRUE(m.servidor().requisicoes().empty());
            if (danificado) {
                const QString motivo = QStringLiteral(
                    "Pacote de atualização recusado e apagado: Resumo SHA-256 diferente do "
                    "manifesto: Report/NFCe.json");
                EXPECT_TRUE(r.saida.contains(Aviso(motivo))) << r.saida.toStdString();
                EXPECT_TRUE(r.log.contains(motivo)) << r.log.toStdString();
                EXPECT_FALSE(QFileInfo::exists(m.arquivoPacote()));
                EXPECT_EQ(m.resumos(), antes);
            } else {
                // A successful install shows no message box at all, so any AVISO line here is an
                // error.
                EXPECT_FALSE(r.saida.contains(QStringLiteral("AVISO["))) << r.saida.toStdString();
                EXPECT_EQ(VersaoDe(pdv), QStringLiteral("1.2.7.2"));
                // Comes from gravaVersao, which reads the version of the program just installed;
                // the version check failed before its own write.
                EXPECT_EQ(m.versaoIni(), QStringLiteral("1272"));
                // Nothing was started before the updater ran, so the start it makes is the first
                // one. Tests that start a point of sale themselves wait for two.
                EXPECT_TRUE(m.esperaInicios(pdv, 1));
            }
        }
    }
}

TEST(AtualizadorSemArgumento, VersaoIgualSemPacoteBaixaEGravaAMesma) {
    // Both versions are 1272, so nothing is newer, but no package is staged and the reply has an
    // address. DownloadUpdate returns early only when there is neither a newer version nor
    // something to fetch, so this first run downloads.
    MundoAtualizador m(QStringLiteral("1.2.7.2"));
    const QByteArray pacote = m.pacote(m.arquivosVersao(QStringLiteral("1.2.7.2")));
    m.publica(QStringLiteral("1.2.7.2"), pacote);
    EXPECT_EQ(m.executaAtualizador({}), 0);
    EXPECT_EQ(LeArquivo(m.arquivoPacote()), pacote);
    EXPECT_EQ(m.versaoIni(), QStringLiteral("1272"));

    // With the package staged and nothing newer, nothing is fetched again.
    const auto pedidosAntes = m.servidor().requisicoes().size();
    EXPECT_EQ(m.executaAtualizador({}), 0);
    int downloads = 0;
    // The comparison adds 1 for a package request and 0 for a version request; the list covers
    // both runs.
    for (const auto& r : m.servidor().requisicoes())
        downloads += r.caminho == QStringLiteral("/AT_NFCe.exe");
    EXPECT_EQ(downloads, 1);
    // The two extra requests are the version questions of VerificaVersao and DownloadUpdate;
    // fetching the package again would make them three.
    EXPECT_EQ(m.servidor().requisicoes().size(), pedidosAntes + 2);
}

// Packages the updater must refuse before it touches anything; the person
// who asked for the install is told why.
TEST(AtualizadorInstalar, PacoteRecusadoNaoTocaNoPdv) {
    // Each builder returns one faulty package for the given world; motivo is the reason
    // VerificaPacote must give, which the updater puts after its fixed refusal text.
    struct Caso {
        const char* nome;
        std::function<QByteArray(MundoAtualizador&)> pacote;
        const char* motivo;
    };
    const Caso casos[] = {
        {"outro editor",
         [](MundoAtualizador& m) {
             // Issued by the world's own test authority, so it is the publisher's name that sets
             // this certificate apart.
             const CertificadoTeste outro = m.ac().emiteEditor(QStringLiteral("Outra Empresa"));
             return MontaPacoteAtualizacao(m.arquivosVersao(QStringLiteral("1.2.7.2")), outro);
         },
         "Editor não esperado: Outra Empresa"},
        {"resumo diferente",
         [](MundoAtualizador& m) {
             // One file whose bytes differ from the manifest's digest is enough to refuse the
             // whole package.
             OpcoesPacoteTeste o;
             o.conteudoNoArquivo.insert(QStringLiteral("Report/NFCe.json"),
                                        QByteArrayLiteral("{\"versao\":\"9.9.9.9\"}"));
             return m.pacote(m.arquivosVersao(QStringLiteral("1.2.7.2")), o);
         },
         "Resumo SHA-256 diferente do manifesto: Report/NFCe.json"},
        {"fora da pasta",
         [](MundoAtualizador& m) {
             auto arquivos = m.arquivosVersao(QStringLiteral("1.2.7.2"));
             // The other files are in order; a single path that climbs out of the program folder
             // must stop them all from being installed.
             arquivos.append({QStringLiteral("../fora.txt"), QByteArrayLiteral("x"), false});
             return m.pacote(arquivos);
         },
         "Arquivo fora da pasta do programa: ../fora.txt"},
        {"link simbólico",
         [](MundoAtualizador& m) {
             auto arquivos = m.arquivosVersao(QStringLiteral("1.2.7.2"));
             // For a link the content is its target. Entry 0 is the point of sale, so an accepted
             // link would have taken the program's place.
             arquivos[0].conteudo = QByteArrayLiteral("/usr/bin/sh");
             arquivos[0].linkSimbolico = true;
             return m.pacote(arquivos);
         },
         "Link simbólico no pacote: VELK_NFCe"},
        {"não é um pacote",
         [](MundoAtualizador&) { return QByteArrayLiteral("MZ instalador antigo"); },
         "Pacote ilegível"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        MundoAtualizador m;
        // The service has to answer the version question, but the package it offers can stay
        // empty: update_now installs what is staged and downloads nothing.
        m.publica(QStringLiteral("1.2.7.2"), QByteArray());
        const QString pdv = m.programa() + QStringLiteral("VELK_NFCe");
        // Running during the refusal, to show that the package is checked before
        // SequenciaInstalacao asks any process to end.
        const qint64 pid = m.iniciaPdv(pdv);
        m.preparaPacote(c.pacote(m));
        const auto antes = m.resumos();

        // A refusal opens a message box, so the run goes through the child that answers it.
        const RodadaFilho r = RodaAtualizadorFilho(m, QStringLiteral("update_now"));
        ASSERT_TRUE(r.resultado.terminou) << r.saida.toStdString();
        EXPECT_EQ(r.resultado.codigo, 0) << r.saida.toStdString();

        // The search below drops the closing bracket of Aviso, so that more text may stand between
        // this reason and the bracket.
        const QString motivo = QStringLiteral("Pacote de atualização recusado e apagado: ") +
                               QString::fromUtf8(c.motivo);
        // The library's own words may follow the reason.
        EXPECT_TRUE(r.saida.contains(Aviso(motivo).chopped(1))) << r.saida.toStdString();
        EXPECT_FALSE(QFileInfo::exists(m.arquivoPacote()));
        EXPECT_TRUE(r.log.contains(motivo)) << r.log.toStdString();
        // The digests leave the staged package out: they must be equal even though the package has
        // just been deleted.
        EXPECT_EQ(m.resumos(), antes);
        EXPECT_TRUE(MundoAtualizador::vivo(pid));
        // This is where ../fora.txt would land when unpacked from the program folder: one level
        // up.
        EXPECT_FALSE(QFileInfo::exists(m.raiz() + QStringLiteral("/programa/../fora.txt")));
        // The refusal branch of SequenciaInstalacao deletes only the package, so it is up to
        // VerificaPacote to leave no folder of unpacked files behind.
        EXPECT_FALSE(QFileInfo::exists(m.programa() + QStringLiteral("Atualizacao/nova")));
    }
}

TEST(AtualizadorInstalar, InstalaEncerraSoOPdvDaPastaEReabre) {
    MundoAtualizador m;
    m.publica(QStringLiteral("1.2.7.2"), QByteArray());
    const QString pdv = m.programa() + QStringLiteral("VELK_NFCe");
    const QByteArray antigo = LeArquivo(pdv);
    // Same file name and same bytes, but another folder. ProcessosDe compares the full path of the
    // executable, so this copy must neither be counted nor receive a signal.
    const QString outro = m.raiz() + QStringLiteral("/outra/VELK_NFCe");
    GravaExecutavel(outro, antigo);
    const qint64 pidPasta = m.iniciaPdv(pdv, {{QStringLiteral("X"), QStringLiteral("1")}});
    const qint64 pidOutro = m.iniciaPdv(outro);
    // The checks below rely on the order of this list: 0 is the point of sale, 1 the content
    // expected in VELK_NFCe_Update_, 2 Report/NFCe.json.
    const auto arquivos = m.arquivosVersao(QStringLiteral("1.2.7.2"));
    m.preparaPacote(m.pacote(arquivos));

    EXPECT_EQ(m.executaAtualizador({QStringLiteral("update_now")}), 0);

    EXPECT_FALSE(MundoAtualizador::vivo(pidPasta));
    EXPECT_TRUE(MundoAtualizador::vivo(pidOutro));
    EXPECT_EQ(VersaoDe(pdv), QStringLiteral("1.2.7.2"));
    EXPECT_EQ(LeArquivo(pdv), arquivos[0].conteudo);
    EXPECT_TRUE(QFileInfo(pdv).isExecutable());
    // The replaced program is still in the anterior folder after a successful install.
    EXPECT_EQ(LeArquivo(m.programa() + QStringLiteral("Atualizacao/anterior/VELK_NFCe")), antigo);
    EXPECT_EQ(LeArquivo(m.programa() + QStringLiteral("VELK_NFCe_Update_")), arquivos[1].conteudo);
    EXPECT_EQ(LeArquivo(m.programa() + QStringLiteral("Report/NFCe.json")), arquivos[2].conteudo);
    EXPECT_EQ(m.versaoIni(), QStringLiteral("1272"));
    // The first start is the test's own and the second the updater's. ASSERT, because inicios[1]
    // is read next and would not exist otherwise.
    ASSERT_TRUE(m.esperaInicios(pdv, 2)) << m.log().toStdString();
    const auto inicios = m.inicios(pdv);
    EXPECT_NE(inicios[1].first, pidPasta);
    EXPECT_EQ(inicios[1].second, QStringList()) << "o novo PDV começa sem argumentos";
    // Some failures, such as that of the INI write, are only logged and do not stop the install,
    // so the log is searched as well.
    EXPECT_FALSE(m.log().contains(QStringLiteral("Erro"))) << m.log().toStdString();
}

TEST(AtualizadorInstalar, PdvQueNaoTerminaNadaEInstalado) {
    MundoAtualizador m;
    m.publica(QStringLiteral("1.2.7.2"), QByteArray());
    const QString pdv = m.programa() + QStringLiteral("VELK_NFCe");
    const qint64 pid =
        m.iniciaPdv(pdv, {{QStringLiteral("VELK_POS_FALSA_TEIMOSA"), QStringLiteral("1")}});
    // Another point of sale of this machine, elsewhere: not the updater's.
    const qint64 pidOutro = m.iniciaPdvDeOutraPasta();
    m.preparaPacote(m.pacote(m.arquivosVersao(QStringLiteral("1.2.7.2"))));
    const auto antes = m.resumos();

    // The exit code is 0 here too: SequenciaInstalacao catches the error, logs it and ends the
    // program just as after a success. Only the log and the files tell the two apart.
    EXPECT_EQ(m.executaAtualizador({QStringLiteral("update_now")}), 0);

    EXPECT_TRUE(MundoAtualizador::vivo(pid));
    // Unlike the stubborn one, this copy would end if asked, so finding it alive shows that no
    // signal reached it.
    EXPECT_TRUE(MundoAtualizador::vivo(pidOutro)) << "o outro PDV não recebeu o pedido de fim";
    // The error is raised before the TInstalacao object is created, so no program file has been
    // moved yet.
    EXPECT_EQ(m.resumos(), antes);
    EXPECT_TRUE(m.log().contains(QStringLiteral(
        "Erro ao executar atualização: o NFC-e continua em execução e não foi substituído")))
        << m.log().toStdString();
}

// A point of sale of another folder that will not end (another installation,
// a copy a person runs by hand) neither stops nor delays this folder's install.
TEST(AtualizadorInstalar, PdvTeimosoDeOutraPastaNaoImpedeAInstalacao) {
    MundoAtualizador m;
    m.publica(QStringLiteral("1.2.7.2"), QByteArray());
    const QString pdv = m.programa() + QStringLiteral("VELK_NFCe");
    // The argument true makes this copy ignore the request to end. If ProcessoRodando counted it,
    // the ten attempts would run out and the install would fail with the error of the previous
    // test.
    const qint64 pidOutro = m.iniciaPdvDeOutraPasta(true);
    const qint64 pid = m.iniciaPdv(pdv);
    const auto arquivos = m.arquivosVersao(QStringLiteral("1.2.7.2"));
    m.preparaPacote(m.pacote(arquivos));

    EXPECT_EQ(m.executaAtualizador({QStringLiteral("update_now")}), 0);

    EXPECT_FALSE(MundoAtualizador::vivo(pid));
    EXPECT_TRUE(MundoAtualizador::vivo(pidOutro));
    EXPECT_EQ(LeArquivo(pdv), arquivos[0].conteudo);
    EXPECT_FALSE(m.log().contains(QStringLiteral("Erro"))) << m.log().toStdString();
    EXPECT_TRUE(m.esperaInicios(pdv, 2)) << m.log().toStdString();
}

TEST(AtualizadorInstalar, NovoPdvQueNaoIniciaVoltaOAnterior) {
    MundoAtualizador m;
    m.publica(QStringLiteral("1.2.7.2"), QByteArray());
    const QString pdv = m.programa() + QStringLiteral("VELK_NFCe");
    const QByteArray antigo = LeArquivo(pdv);
    auto arquivos = m.arquivosVersao(QStringLiteral("1.2.7.2"));
    // The file is installed without permission to execute, so the replacement itself succeeds and
    // the failure comes only at IniciaPrograma, which is what makes the updater call Desfaz.
    arquivos[0].executavel = false; // a program that cannot be started
    m.preparaPacote(m.pacote(arquivos));
    const auto antes = m.resumos();

    EXPECT_EQ(m.executaAtualizador({QStringLiteral("update_now")}), 0);

    EXPECT_EQ(m.resumos(), antes) << "os arquivos guardados voltaram";
    EXPECT_EQ(LeArquivo(pdv), antigo);
    // The key is set to 1272 by the version check and written again after the install; once Desfaz
    // has put the old program back, gravaVersao reads that file and writes 1271.
    EXPECT_EQ(m.versaoIni(), QStringLiteral("1271"));
    EXPECT_TRUE(m.log().contains(QStringLiteral("versão anterior restaurada")))
        << m.log().toStdString();
    // The test starts no point of sale and the failed program leaves no entry, so this first start
    // is the restored program opened by the updater.
    EXPECT_TRUE(m.esperaInicios(pdv, 1)) << "o PDV anterior é aberto de novo";
}

TEST(AtualizadorInstalar, SegundoAtualizadorSaiNaHora) {
    MundoAtualizador m;
    m.publica(QStringLiteral("1.2.7.2"), QByteArray());
    const QString pdv = m.programa() + QStringLiteral("VELK_NFCe");
    const qint64 pid = m.iniciaPdv(pdv);
    m.preparaPacote(m.pacote(m.arquivosVersao(QStringLiteral("1.2.7.2"))));
    const auto antes = m.resumos();
    // The test holds the single-instance lock under the updater's name, as a first updater at work
    // would; the run below then finds it taken.
    ASSERT_TRUE(TravaInstanciaUnica(QStringLiteral("VELK NFCe Update"))) << "o primeiro";

    EXPECT_EQ(m.executaAtualizador({QStringLiteral("update_now")}), 0);

    // Not even the version is asked for: the second updater leaves before FormCreate does any
    // work, and still with exit code 0.
    EXPECT_TRUE(m.servidor().requisicoes().empty());
    EXPECT_TRUE(MundoAtualizador::vivo(pid));
    EXPECT_EQ(m.resumos(), antes);
    // The staged package is left for the updater that holds the lock.
    EXPECT_TRUE(QFileInfo::exists(m.arquivoPacote()));
}

TEST(AtualizadorInstalar, MaiusculasContamComoSemArgumento) {
    MundoAtualizador m;
    const QByteArray pacote = m.pacote(m.arquivosVersao(QStringLiteral("1.2.7.2")));
    m.publica(QStringLiteral("1.2.7.2"), pacote);
    const QString pdv = m.programa() + QStringLiteral("VELK_NFCe");
    const qint64 pid = m.iniciaPdv(pdv);
    // Not a readable package: an install attempt would refuse and delete it, while the background
    // mode replaces it, so the last check tells the two apart.
    m.preparaPacote(QByteArrayLiteral("pacote antigo"));
    const auto antes = m.resumos();

    // The argument is compared with its case, so this spelling selects the background mode. With
    // 1272 above the installed 1271, DownloadUpdate removes the staged file and fetches the
    // published one.
    EXPECT_EQ(m.executaAtualizador({QStringLiteral("UPDATE_NOW")}), 0);

    EXPECT_TRUE(MundoAtualizador::vivo(pid));
    EXPECT_EQ(m.resumos(), antes);
    EXPECT_EQ(LeArquivo(m.arquivoPacote()), pacote) << "o pacote antigo foi trocado pelo novo";
}

TEST(AtualizadorBaixarAgora, BaixaEInstala) {
    MundoAtualizador m;
    const auto arquivos = m.arquivosVersao(QStringLiteral("1.2.7.2"));
    // Nothing is staged beforehand, so the package installed has to come from this download.
    // FormCreate sets m_instalar before calling DownloadUpdate, which then skips its early return
    // for versions that are not newer.
    m.publica(QStringLiteral("1.2.7.2"), m.pacote(arquivos));
    const QString pdv = m.programa() + QStringLiteral("VELK_NFCe");
    const qint64 pid = m.iniciaPdv(pdv);

    EXPECT_EQ(m.executaAtualizador({QStringLiteral("update_now_download")}), 0);

    EXPECT_FALSE(MundoAtualizador::vivo(pid));
    EXPECT_EQ(VersaoDe(pdv), QStringLiteral("1.2.7.2"));
    EXPECT_EQ(m.versaoIni(), QStringLiteral("1272"));
    // One start by the test and one by the updater after the install.
    EXPECT_TRUE(m.esperaInicios(pdv, 2));
}
