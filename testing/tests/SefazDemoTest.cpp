// The demo shop's stand-in, run as the program scripts/demo-sefaz starts:
// what it authorised, cancelled and voided, and its protocol counter, outlive
// a restart; a damaged state file is set aside, not thrown away.
#include "ClienteSefazTeste.h"
#include "NotaRegrasTeste.h"
#include "SefazFalsa.h"
#include "ServidorHttpsFalso.h"
#include "VelkTeste.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>

using namespace velk::teste;
using testing::HasSubstr;

namespace {

QByteArray LeArquivo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void GravaArquivo(const QString& caminho, const QByteArray& dados) {
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << caminho.toStdString();
    f.write(dados);
}

// The stand-in's folder as scripts/demo-instalacao leaves it: its CA's
// certificate and key; and a client certificate of that CA.
struct PastaSefaz {
    PastaSefaz() : certificado(ac.emiteA1()) {
        QDir().mkpath(caminho);
        GravaArquivo(arquivo(QStringLiteral("ac.pem")), ac.certificadoPem());
        GravaArquivo(arquivo(QStringLiteral("ac-chave.pem")), ac.chavePem());
    }
    QString arquivo(const QString& nome) const { return caminho + u'/' + nome; }

    QTemporaryDir raiz;
    QString caminho = raiz.path() + QStringLiteral("/sefaz");
    AcTeste ac;
    CertificadoTeste certificado;
};

// velk-sefaz-demo servidor on the folder, from its "pronto" until it is
// ended with SIGTERM, as scripts/demo-sefaz stops it.
class Demo {
public:
    explicit Demo(const PastaSefaz& pasta) : pasta_(pasta) {
        const int porta = PortaLivre();
        processo_.setProcessChannelMode(QProcess::MergedChannels);
        processo_.start(QStringLiteral(VELK_SEFAZ_DEMO),
                        {QStringLiteral("servidor"), pasta.caminho, QString::number(porta),
                         QStringLiteral("SP"), pasta.arquivo(QStringLiteral("servicos.ini"))});
        // Generous: a loaded machine may take long to start it; it says
        // "pronto" or ends.
        for (int i = 0; i < 240 && !saida_.contains("pronto: "); ++i) {
            if (processo_.state() == QProcess::NotRunning)
                break;
            processo_.waitForReadyRead(500);
            saida_ += processo_.readAll();
        }
        for (const QString& linha :
             QString::fromUtf8(LeArquivo(pasta.arquivo(QStringLiteral("servicos.ini"))))
                 .split(QStringLiteral("\r\n")))
            if (const qsizetype igual = linha.indexOf(u'='); igual > 0)
                tabela_[linha.left(igual)] = linha.mid(igual + 1);
    }
    ~Demo() {
        processo_.terminate();
        processo_.waitForFinished(60000);
    }

    bool pronto() const { return saida_.contains("pronto: "); }
    QByteArray saida() const { return saida_; }

    // The message of the answer to `mensagem`.
    QByteArray Pede(ServicoSefaz servico, const QByteArray& mensagem) {
        const QString url = tabela_[QLatin1String(Chave(servico))];
        const Resposta r = PostaSoap(url, pasta_.arquivo(QStringLiteral("ac.pem")),
                                     pasta_.certificado, EnvelopeSoap(url, mensagem));
        EXPECT_EQ(r.status, 200) << r.corpo.toStdString();
        return SefazFalsa::MensagemDaResposta(r.corpo);
    }

    // `n` sent alone in a synchronous batch: the document's protocol.
    Protocolo Autoriza(Nota& n) {
        // The text is made for another fake; its QR-code and consultation
        // addresses become this one's.
        QByteArray envi = Envi(local_, n);
        envi.replace(local_.sefaz.urlQRCode().toUtf8(),
                     tabela_[QStringLiteral("URL-QRCode_2.00")].toUtf8());
        envi.replace(local_.sefaz.urlConsulta().toUtf8(),
                     tabela_[QStringLiteral("URL-ConsultaNFCe_2.00")].toUtf8());
        const QByteArray resposta = Pede(ServicoSefaz::Autorizacao, envi);
        const QByteArray prot = resposta.mid(resposta.indexOf("<protNFe"));
        return {Campo(prot, "cStat"), Campo(prot, "xMotivo"), Campo(prot, "nProt")};
    }

private:
    static const char* Chave(ServicoSefaz servico) {
        switch (servico) {
        case ServicoSefaz::Autorizacao:
            return "NFeAutorizacao_4.00";
        case ServicoSefaz::ConsultaProtocolo:
            return "NFeConsultaProtocolo_4.00";
        case ServicoSefaz::Inutilizacao:
            return "NFeInutilizacao_4.00";
        case ServicoSefaz::RecepcaoEvento:
            return "RecepcaoEvento_4.00";
        default:
            return "NFeStatusServico_4.00";
        }
    }

    const PastaSefaz& pasta_;
    QProcess processo_;
    QByteArray saida_;
    std::map<QString, QString> tabela_;
    Cliente local_;
};

Nota Numero(int nNF) {
    Nota n = Venda();
    n.nNF = nNF;
    return n;
}

} // namespace

// Authorised, cancelled and voided in one run, the receipts consult as 100
// and 101 after a restart, a resend is a duplicate and a voiding repeated;
// the protocol numbers of both runs are all different.
TEST(SefazDemo, EstadoSobreviveAoReinicio) {
    PastaSefaz pasta;
    Nota a = Numero(1);
    Nota b = Numero(2);
    QStringList protocolos;
    {
        Demo demo(pasta);
        ASSERT_TRUE(demo.pronto()) << demo.saida().toStdString();
        for (Nota* n : {&a, &b}) {
            const Protocolo p = demo.Autoriza(*n);
            ASSERT_EQ(p.cStat, QStringLiteral("100")) << p.xMotivo.toStdString();
            protocolos << p.nProt;
        }
        const QByteArray cancelamento =
            demo.Pede(ServicoSefaz::RecepcaoEvento, Cancelamento(b.chave, protocolos[1]));
        const QByteArray ret = cancelamento.mid(cancelamento.indexOf("<retEvento"));
        ASSERT_EQ(Campo(ret, "cStat"), QStringLiteral("135"));
        protocolos << Campo(ret, "nProt");
        // Backwards, the range is refused and stays free.
        const QByteArray invertida = demo.Pede(ServicoSefaz::Inutilizacao, Inutiliza(6, 5));
        EXPECT_EQ(Campo(invertida, "cStat"), QStringLiteral("224"));
        EXPECT_EQ(Campo(invertida, "nProt"), QString());
        const QByteArray inutilizacao = demo.Pede(ServicoSefaz::Inutilizacao, Inutiliza(5, 6));
        ASSERT_EQ(Campo(inutilizacao, "cStat"), QStringLiteral("102"));
        protocolos << Campo(inutilizacao, "nProt");
    }
    EXPECT_FALSE(QFile::exists(pasta.arquivo(QStringLiteral("estado.json.novo"))));
    EXPECT_FALSE(
        QJsonDocument::fromJson(LeArquivo(pasta.arquivo(QStringLiteral("estado.json")))).isNull());

    Demo demo(pasta);
    ASSERT_TRUE(demo.pronto()) << demo.saida().toStdString();
    const QByteArray autorizada = demo.Pede(ServicoSefaz::ConsultaProtocolo, ConsSit(a.chave));
    EXPECT_EQ(Campo(autorizada, "cStat"), QStringLiteral("100"));
    EXPECT_EQ(Campo(autorizada, "nProt"), protocolos[0]);
    const QByteArray cancelada = demo.Pede(ServicoSefaz::ConsultaProtocolo, ConsSit(b.chave));
    EXPECT_EQ(Campo(cancelada, "cStat"), QStringLiteral("101"));
    EXPECT_EQ(Campo(cancelada, "nProt"), protocolos[1]);
    EXPECT_THAT(cancelada.toStdString(), HasSubstr("<nProt>" + protocolos[2].toStdString() +
                                                   "</nProt></infEvento></retEvento>"
                                                   "</procEventoNFe>"));

    const Protocolo reenvio = demo.Autoriza(a);
    EXPECT_EQ(reenvio.cStat, QStringLiteral("204"));
    EXPECT_EQ(reenvio.xMotivo,
              QStringLiteral("Rejeição: Duplicidade de NF-e [nRec:") + protocolos[0] + u']');
    const QByteArray recancelamento =
        demo.Pede(ServicoSefaz::RecepcaoEvento, Cancelamento(b.chave, protocolos[1]));
    EXPECT_EQ(Campo(recancelamento.mid(recancelamento.indexOf("<retEvento")), "cStat"),
              QStringLiteral("573"));
    const QByteArray reinutilizacao = demo.Pede(ServicoSefaz::Inutilizacao, Inutiliza(5, 6));
    EXPECT_EQ(Campo(reinutilizacao, "cStat"), QStringLiteral("563"));
    EXPECT_EQ(Campo(reinutilizacao, "nProt"), protocolos[3]);
    Nota voided = Numero(6);
    EXPECT_EQ(demo.Autoriza(voided).cStat, QStringLiteral("206"));

    Nota c = Numero(3);
    const Protocolo nova = demo.Autoriza(c);
    ASSERT_EQ(nova.cStat, QStringLiteral("100"));
    EXPECT_FALSE(protocolos.contains(nova.nProt)) << nova.nProt.toStdString();
    protocolos << nova.nProt;
    EXPECT_EQ(QSet<QString>(protocolos.begin(), protocolos.end()).size(), protocolos.size())
        << protocolos.join(u' ').toStdString();
}

// A state file it cannot read is moved aside whole and said so; the stand-in
// starts without documents and its protocol numbers go past any it may have
// given before.
TEST(SefazDemo, EstadoDanificadoPostoDeLado) {
    PastaSefaz pasta;
    const QByteArray danificado = QByteArrayLiteral("{\"versao\": 1, \"protocolos\": {\"3526");
    GravaArquivo(pasta.arquivo(QStringLiteral("estado.json")), danificado);
    const qint64 antes = QDateTime::currentSecsSinceEpoch();

    Demo demo(pasta);
    ASSERT_TRUE(demo.pronto()) << demo.saida().toStdString();
    EXPECT_THAT(demo.saida().toStdString(), HasSubstr("estado danificado em"));
    const QStringList postos =
        QDir(pasta.caminho).entryList({QStringLiteral("estado.json.danificado-*")}, QDir::Files);
    ASSERT_EQ(postos.size(), 1) << postos.join(u' ').toStdString();
    EXPECT_EQ(LeArquivo(pasta.arquivo(postos.front())), danificado);
    EXPECT_THAT(demo.saida().toStdString(), HasSubstr(postos.front().toStdString()));

    Nota n = Numero(1);
    const Protocolo p = demo.Autoriza(n);
    ASSERT_EQ(p.cStat, QStringLiteral("100")) << p.xMotivo.toStdString();
    EXPECT_GE(p.nProt.right(10).toLongLong(), antes) << p.nProt.toStdString();
    EXPECT_FALSE(
        QJsonDocument::fromJson(LeArquivo(pasta.arquivo(QStringLiteral("estado.json")))).isNull());
}
