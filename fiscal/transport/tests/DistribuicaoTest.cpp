// The national distribution service against the fake authority: the shop's
// NF-e and its cancellation come back to the recipient as summaries and full
// documents, unpacked byte for byte, named and filed by the download
// settings; answers the fake could never send (broken documents, hostile
// keys) are read without harm.
#include "EventosTeste.h"
#include "SSLTeste.h"
#include "UFisDistDFeInt.h"
#include "UFisGZip.h"
#include "UFisNFeWSDistribuicao.h"
#include "UFisNFeWSRecepcao.h"
#include "UFisNFeWebServices.h"
#include "VelkTeste.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <functional>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;

namespace {

const QString kDestinatario = QStringLiteral("33000167000101");
const QString kLoja = QStringLiteral("11222333000181");
const QString kZero = QStringLiteral("000000000000000");
const QByteArray kDeclaracao = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
const QDateTime kVenda(QDate(2024, 6, 10), QTime(14, 0, 0));
const QDateTime kDownload(QDate(2024, 7, 15), QTime(8, 45, 10));

struct Relogio {
    explicit Relogio(const QDateTime& momento) { FixaRelogio(momento); }
    ~Relogio() { DefineRelogio({}); }
};

// A component set up for NF-e, whose table sends the national service to the
// fake too.
struct LojaNFe {
    LojaNFe() {
        TConfiguracoesNFe& c = a.nfe.Configuracoes();
        c.Geral().SetModeloDF(moNFe);
        c.WebServices().SetParams(a.sefaz.TabelaServicos(QStringLiteral("NFe")));
        // As the point of sale files documents, with the literal folders.
        c.Arquivos().SetSepararPorCNPJ(true);
        c.Arquivos().SetSepararPorMes(true);
        c.Arquivos().SetAdicionarLiteral(true);
    }
    TDistribuicaoDFe& Servico() { return a.nfe.WebServices().DistribuicaoDFe(); }
    AmbienteSefaz a;
};

// The shop's NF-e to a distributor, authorised by the fake on 10/06/2024, and
// its cancellation registered the same day.
struct NFeCancelada : LojaNFe {
    NFeCancelada() {
        Relogio relogio(kVenda);
        nota = &a.nfe.NotasFiscais().Add();
        TNFe nfe = ParaEnviar(NFeBase());
        nfe.Ide.tpAmb = taHomologacao;
        nota->NFe() = nfe;
        a.nfe.NotasFiscais().Assinar();
        a.nfe.NotasFiscais().Validar();
        EXPECT_TRUE(a.nfe.WebServices().Envia(qint64(1), true, false));
        chave = nota->NumID();
        const QByteArray assinado = nota->XMLAssinado();
        const qsizetype i = assinado.indexOf("<NFe ");
        nfeAssinada = assinado.mid(i, assinado.indexOf("</NFe>") + 6 - i);
        EventoCancelamento(a.nfe);
        EXPECT_TRUE(a.nfe.EnviarEvento(2));
        idEvento = a.nfe.EventoNFe().Evento()[0].InfEvento.id;
    }
    NotaFiscal* nota = nullptr;
    QString chave;
    QByteArray nfeAssinada;
    QString idEvento;
};

// Every file under a folder, relative to it, sorted.
QStringList Arquivos(const QString& pasta) {
    QStringList r;
    QDirIterator it(pasta, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        r << QDir(pasta).relativeFilePath(it.next());
    r.sort();
    return r;
}

// The docZip contents of an answer, each unpacked by the outside gzip program.
QList<QByteArray> DocumentosPeloGzip(const QByteArray& resposta) {
    QList<QByteArray> r;
    static const QRegularExpression docZip(QStringLiteral("<docZip [^>]*>([^<]*)</docZip>"));
    auto it = docZip.globalMatch(QString::fromUtf8(resposta));
    while (it.hasNext()) {
        QTemporaryFile arquivo;
        EXPECT_TRUE(arquivo.open());
        arquivo.write(QByteArray::fromBase64(it.next().captured(1).toLatin1()));
        arquivo.flush();
        QProcess p;
        p.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), arquivo.fileName()});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0);
        r << p.readAllStandardOutput();
    }
    return r;
}

} // namespace

// The recipient asks from NSU zero: 138 with the summary and the document of
// the NF-e and of its cancellation, unpacked as the outside gzip unpacks them,
// named and filed by the settings; event files only with SalvarEvento.
TEST(DistribuicaoDFe, DocumentosDoDestinatarioNasPastasDeDownload) {
    struct Caso {
        const char* nome;
        bool salvarEvento;
        bool emissaoPath;
        bool separarPorNome;
        QString pastaDownload; // relative to the temp folder; empty: the save folder
        QString pastaNota;     // where the documents go, relative to the temp folder
        QString pastaEvento;
    };
    const Caso casos[] = {
        {"data de hoje, sem eventos gravados",
         false,
         false,
         false,
         {},
         QStringLiteral("docs/11222333000181/202407/Down"),
         QStringLiteral("docs/11222333000181/202407/Evento/Cancelamento")},
        {"data do documento, por nome, eventos gravados", true, true, true,
         QStringLiteral("baixados"),
         QStringLiteral("baixados/MERCADINHOBOMPRECOLTDA/11222333000181/202405/Down"),
         QStringLiteral("baixados/11222333000181/202406/Evento/Cancelamento")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        NFeCancelada l;
        ASSERT_EQ(l.chave.size(), 44);
        TArquivosConfNFe& arquivos = l.a.nfe.Configuracoes().Arquivos();
        arquivos.SetSalvarEvento(c.salvarEvento);
        arquivos.SetEmissaoPathNFe(c.emissaoPath);
        arquivos.DownloadDFe().SepararPorNome = c.separarPorNome;
        if (!c.pastaDownload.isEmpty())
            arquivos.DownloadDFe().PathDownload = l.a.pasta.filePath(c.pastaDownload);
        const QStringList antes = Arquivos(l.a.pasta.path());
        Relogio relogio(kDownload);
        l.a.estados.clear();

        ASSERT_TRUE(l.a.nfe.DistribuicaoDFePorUltNSU(35, kDestinatario, kZero));

        // The request: no SOAP header, the operation's element around nfeDadosMsg.
        const auto pedidos = l.a.sefaz.requisicoes(ServicoSefaz::DistribuicaoDFe);
        ASSERT_EQ(pedidos.size(), 1u);
        EXPECT_EQ(pedidos[0].erroEnvelope, QString());
        EXPECT_EQ(pedidos[0].erroSchema, QString());
        EXPECT_EQ(pedidos[0].elementoCorpo, QStringLiteral("nfeDistDFeInteresse"));
        EXPECT_EQ(pedidos[0].soapAction,
                  "\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe/"
                  "nfeDistDFeInteresse\"");
        EXPECT_FALSE(pedidos[0].envelope.contains("Header"));
        EXPECT_TRUE(pedidos[0].envelope.contains(
            "<soap12:Body><nfeDistDFeInteresse xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/"
            "NFeDistribuicaoDFe\"><nfeDadosMsg><distDFeInt "));
        EXPECT_EQ(pedidos[0].mensagem,
                  QByteArrayLiteral("<distDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                                    "versao=\"1.01\"><tpAmb>2</tpAmb><cUFAutor>35</cUFAutor>"
                                    "<CNPJ>33000167000101</CNPJ><distNSU><ultNSU>000000000000000"
                                    "</ultNSU></distNSU></distDFeInt>"));

        TDistribuicaoDFe& s = l.Servico();
        const TRetDistDFeInt& ret = s.retDistDFeInt();
        EXPECT_EQ(ret.cStat, 138);
        EXPECT_EQ(s.Msg(), QStringLiteral("Documento(s) localizado(s)"));
        EXPECT_EQ(ret.ultNSU, QStringLiteral("000000000000004"));
        EXPECT_EQ(ret.maxNSU, QStringLiteral("000000000000004"));
        EXPECT_EQ(l.a.estados, (std::vector<TStatusFisNFe>{stDistDFeInt, stIdle}));
        EXPECT_TRUE(std::any_of(l.a.log.begin(), l.a.log.end(), [](const QString& linha) {
            return linha == QStringLiteral("Versão Layout: 1.01 \r\nAmbiente: 2 \r\nVersão "
                                           "Aplicativo: SEFAZ-FALSA-4.00 \r\nStatus Código: 138 "
                                           "\r\nStatus Descrição: Documento(s) localizado(s) \r\n"
                                           "Resposta: 15/07/2024 08:45:10 \r\nÚltimo NSU: "
                                           "000000000000004 \r\nMáximo NSU: 000000000000004 \r\n");
        }));

        // Each document as the outside gzip unpacks it, byte for byte.
        const QList<QByteArray> deFora = DocumentosPeloGzip(s.RetWS());
        ASSERT_EQ(deFora.size(), 4);
        ASSERT_EQ(ret.docZip.Count(), 4);
        const char* esquemas[] = {"resNFe_v1.01.xsd", "procNFe_v4.00.xsd", "resEvento_v1.01.xsd",
                                  "procEventoNFe_v1.00.xsd"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(ret.docZip[i].NSU, QStringLiteral("00000000000000%1").arg(i + 1));
            EXPECT_EQ(ret.docZip[i].schemaTexto, QLatin1String(esquemas[i]));
            EXPECT_EQ(ret.docZip[i].XML, deFora[i]) << i;
            EXPECT_EQ(ret.docZip[i].chDFe, l.chave) << i;
        }
        EXPECT_EQ(ret.docZip[0].schema, schresNFe);
        EXPECT_EQ(ret.docZip[1].schema, schprocNFe);
        EXPECT_EQ(ret.docZip[2].schema, schresEvento);
        EXPECT_EQ(ret.docZip[3].schema, schprocEventoNFe);
        EXPECT_EQ(ret.docZip[0].CNPJCPF, kLoja);
        EXPECT_EQ(ret.docZip[0].xNome, QStringLiteral("MERCADINHO BOM PRECO LTDA"));
        EXPECT_EQ(ret.docZip[1].IE, QStringLiteral("110042490114"));
        EXPECT_EQ(ret.docZip[1].dhEmi, QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30)));
        EXPECT_EQ(ret.docZip[2].tpEvento, teCancelamento);
        EXPECT_EQ(ret.docZip[2].nSeqEvento, 1);
        EXPECT_EQ(ret.docZip[3].Id, l.idEvento);
        EXPECT_EQ(ret.docZip[3].dhEmi.date(), kVenda.date());
        // The authorised document carries the NF-e exactly as the shop signed it.
        EXPECT_TRUE(ret.docZip[1].XML.contains(l.nfeAssinada));

        // Names and folders; the documents written, the events as asked.
        const QString base = l.a.pasta.path() + u'/';
        const QString evento = QStringLiteral("110111") + l.chave + QStringLiteral("01");
        const QStringList esperados{
            base + c.pastaNota + u'/' + l.chave + QStringLiteral("-resNFe.xml"),
            base + c.pastaNota + u'/' + l.chave + QStringLiteral("-nfe.xml"),
            base + c.pastaEvento + u'/' + evento + QStringLiteral("-resEventoNFe.xml"),
            base + c.pastaEvento + u'/' + evento + QStringLiteral("-procEventoNFe.xml"),
        };
        EXPECT_EQ(s.ListaArqs(), esperados);
        EXPECT_EQ(s.NomeArq(), esperados.last());
        QStringList novos = Arquivos(l.a.pasta.path());
        for (const QString& a : antes)
            novos.removeOne(a);
        QStringList gravados;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(ret.docZip[i].NomeArq, esperados[i]);
            if (i < 2 || c.salvarEvento) {
                gravados << QDir(base).relativeFilePath(esperados[i]);
                EXPECT_EQ(LeArquivo(esperados[i]), kDeclaracao + ret.docZip[i].XML) << i;
            }
        }
        // Besides the documents, only the saved request and answer of the call.
        const QRegularExpression salvos(QStringLiteral("^docs/\\d{14}-(con-)?dist-dfe\\.xml$"));
        for (const QString& f : novos) {
            if (!salvos.match(f).hasMatch()) {
                EXPECT_TRUE(gravados.removeOne(f)) << f.toStdString();
            }
        }
        EXPECT_EQ(gravados, QStringList());
        EXPECT_EQ(novos.filter(salvos).size(), 2);

        // The authorised document, left for the outside tools: valid and signed.
        const QString saida = GravaSaida(
            QStringLiteral("dfe"), l.chave + QStringLiteral("-nfe.xml"), LeArquivo(esperados[1]));
        ResultadoProcesso r =
            Executa(QStringLiteral("xmllint"),
                    {QStringLiteral("--noout"), QStringLiteral("--schema"),
                     QStringLiteral(VELK_SCHEMAS_DIR "/procNFe_v4.00.xsd"), saida});
        EXPECT_EQ(r.codigo, 0) << r.saida.toStdString();
        const QString ac = l.a.ac.gravaPem(PastaSaidaTeste(QStringLiteral("dfe")) + u'/' + l.chave +
                                           QStringLiteral("-ac.pem"));
        r = Xmlsec1Verifica(saida, ac, {QStringLiteral("infNFe")});
        EXPECT_EQ(r.codigo, 0) << r.saida.toStdString();
    }
}

// Nothing new for a CNPJ: 137 succeeds with an empty list and no file. A
// refusal raises with the authority's text.
TEST(DistribuicaoDFe, NadaLocalizadoERecusa) {
    Relogio relogio(kDownload);
    LojaNFe l;
    ASSERT_TRUE(l.a.nfe.DistribuicaoDFePorUltNSU(35, kDestinatario, kZero));
    EXPECT_EQ(l.Servico().retDistDFeInt().cStat, 137);
    EXPECT_EQ(l.Servico().Msg(), QStringLiteral("Nenhum documento localizado"));
    EXPECT_EQ(l.Servico().retDistDFeInt().docZip.Count(), 0);
    EXPECT_EQ(l.Servico().ListaArqs(), QStringList());
    EXPECT_EQ(l.Servico().NomeArq(), QString());
    EXPECT_EQ(Arquivos(l.a.PastaSalvar()).filter(QStringLiteral("-dist-dfe.xml")).size(), 2);
    EXPECT_EQ(Arquivos(l.a.PastaSalvar()).size(), 2);

    CenarioSefaz recusa = CenarioSefaz::Codigo(656);
    l.a.sefaz.enfileira(ServicoSefaz::DistribuicaoDFe, recusa);
    EXPECT_EQ(MensagemDe([&] { l.a.nfe.DistribuicaoDFePorNSU(35, kDestinatario, kZero); }),
              QStringLiteral("Rejeição: Consumo Indevido"));
    EXPECT_EQ(l.Servico().retDistDFeInt().cStat, 656);
    EXPECT_EQ(l.a.nfe.Status(), stIdle);
}

// The three queries and the two documents of the interested party, as the
// service writes them; the national service is found by the key's model.
TEST(DistribuicaoDFe, FormasDaConsulta) {
    const QString chave55 = QStringLiteral("35240511222333000181550010000050011123456785");
    const QString chave65 = QStringLiteral("35240511222333000181650010000010011123456780");
    struct Caso {
        const char* nome;
        std::function<bool(TFisNFe&)> chamada;
        QString documento;
        QString consulta;
    };
    const Caso casos[] = {
        {"último NSU aparado",
         [](TFisNFe& n) {
             return n.DistribuicaoDFePorUltNSU(35, QStringLiteral(" 33000167000101 "),
                                               QStringLiteral(" 000000000000007 "));
         },
         QStringLiteral("<CNPJ>33000167000101</CNPJ>"),
         QStringLiteral("<distNSU><ultNSU>000000000000007</ultNSU></distNSU>")},
        {"um NSU, CPF",
         [](TFisNFe& n) {
             return n.DistribuicaoDFePorNSU(35, QStringLiteral("12345678909"),
                                            QStringLiteral("000000000000001"));
         },
         QStringLiteral("<CPF>12345678909</CPF>"),
         QStringLiteral("<consNSU><NSU>000000000000001</NSU></consNSU>")},
        {"uma chave",
         [&](TFisNFe& n) { return n.DistribuicaoDFePorChaveNFe(41, kDestinatario, chave55); },
         QStringLiteral("<CNPJ>33000167000101</CNPJ>"),
         QStringLiteral("<consChNFe><chNFe>") + chave55 + QStringLiteral("</chNFe></consChNFe>")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        LojaNFe l;
        // The component's model does not matter: the key's, or NF-e, does.
        l.a.nfe.Configuracoes().Geral().SetModeloDF(c.consulta.contains(u"consChNFe") ? moNFCe
                                                                                      : moNFe);
        EXPECT_TRUE(c.chamada(l.a.nfe));
        const auto pedidos = l.a.sefaz.requisicoes(ServicoSefaz::DistribuicaoDFe);
        ASSERT_EQ(pedidos.size(), 1u);
        EXPECT_EQ(pedidos[0].erroSchema, QString());
        const QString cUF =
            c.consulta.contains(u"consChNFe") ? QStringLiteral("41") : QStringLiteral("35");
        EXPECT_EQ(QString::fromUtf8(pedidos[0].mensagem),
                  QStringLiteral("<distDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                                 "versao=\"1.01\"><tpAmb>2</tpAmb><cUFAutor>") +
                      cUF + QStringLiteral("</cUFAutor>") + c.documento + c.consulta +
                      QStringLiteral("</distDFeInt>"));
        EXPECT_EQ(l.Servico().retDistDFeInt().cStat, 137);
    }

    // An NFC-e key looks for the NFC-e section of the national service, which
    // the table does not have: nothing is sent.
    LojaNFe l;
    const QString erro =
        MensagemDe([&] { l.a.nfe.DistribuicaoDFePorChaveNFe(35, kDestinatario, chave65); });
    EXPECT_TRUE(erro.contains(QStringLiteral("\"NFCe_AN_H\""))) << erro.toStdString();
    EXPECT_EQ(l.a.sefaz.requisicoes(ServicoSefaz::DistribuicaoDFe).size(), 0u);
}

// Every value of the request is escaped, and the writer serves other kinds.
TEST(DistribuicaoDFe, PedidoEscapado) {
    TDistDFeInt pedido(QStringLiteral("urn:a\"b"), {}, QStringLiteral("consChX"),
                       QStringLiteral("chX"), false);
    pedido.Versao = QStringLiteral("1.01");
    pedido.CNPJCPF = QStringLiteral("1<2&3");
    pedido.Chave = QStringLiteral("35>36");
    EXPECT_EQ(pedido.GerarXML(),
              QStringLiteral("<distDFeInt xmlns=\"urn:a&quot;b\" versao=\"1.01\"><tpAmb>2</tpAmb>"
                             "<CPF>1&lt;2&amp;3</CPF><consChX><chX>35&gt;36</chX></consChX>"
                             "</distDFeInt>"));
}

// An answer the fake would not send: a document that does not decode keeps
// an empty XML and gets no file, a schema of no known kind gets no name, and
// a key made to climb folders is cut to its letters and digits.
TEST(DistribuicaoDFe, RespostaHostil) {
    Relogio relogio(kDownload);
    LojaNFe l;
    const auto doc = [](int nsu, const char* esquema, const QByteArray& conteudo) {
        return QByteArrayLiteral("<docZip NSU=\"00000000000000") + QByteArray::number(nsu) +
               "\" schema=\"" + esquema + "\">" + conteudo + "</docZip>";
    };
    const QByteArray resumo = QByteArrayLiteral(
        "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\">"
        "<chNFe>35/../../../fora</chNFe><CNPJ>11222333000181</CNPJ><xNome>LOJA</xNome>"
        "<IE>110042490114</IE><dhEmi>2024-05-01T10:20:30-03:00</dhEmi></resNFe>");
    const QByteArray outro = QByteArrayLiteral("<resCCe versao=\"1.00\"/>");
    const QByteArray cortado = Gzip(resumo).left(20).toBase64();
    const QByteArray corpo =
        QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                          "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
                          "<nfeDistDFeInteresseResponse xmlns=\"http://www.portalfiscal.inf.br/"
                          "nfe/wsdl/NFeDistribuicaoDFe\"><nfeDistDFeInteresseResult>"
                          "<retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                          "versao=\"1.01\"><tpAmb>2</tpAmb><verAplic>X</verAplic>"
                          "<cStat>138</cStat><xMotivo>Documento(s) localizado(s)</xMotivo>"
                          "<dhResp>2024-07-15T08:45:10-03:00</dhResp><ultNSU>000000000000004"
                          "</ultNSU><maxNSU>000000000000009</maxNSU><loteDistDFeInt>") +
        doc(1, "resNFe_v1.01.xsd", "@@não é base64@@") +
        doc(2, "resNFe_v1.01.xsd", Gzip(resumo).toBase64()) +
        doc(3, "resCCe_v1.00.xsd", Gzip(outro).toBase64()) + doc(4, "resNFe_v1.01.xsd", cortado) +
        "</loteDistDFeInt></retDistDFeInt></nfeDistDFeInteresseResult>"
        "</nfeDistDFeInteresseResponse></soap:Body></soap:Envelope>";
    l.a.sefaz.enfileira(ServicoSefaz::DistribuicaoDFe, CenarioSefaz::Fixo(corpo));

    ASSERT_TRUE(l.a.nfe.DistribuicaoDFePorUltNSU(35, kDestinatario, kZero));
    const TRetDistDFeInt& ret = l.Servico().retDistDFeInt();
    ASSERT_EQ(ret.docZip.Count(), 4);
    EXPECT_EQ(ret.maxNSU, QStringLiteral("000000000000009"));
    EXPECT_EQ(ret.docZip[0].NSU, QStringLiteral("000000000000001"));
    EXPECT_TRUE(ret.docZip[0].XML.isEmpty());
    EXPECT_EQ(ret.docZip[1].XML, resumo);
    EXPECT_EQ(ret.docZip[2].XML, outro);
    EXPECT_FALSE(ret.docZip[2].schema.has_value());
    EXPECT_EQ(ret.docZip[2].schemaTexto, QStringLiteral("resCCe_v1.00.xsd"));
    EXPECT_TRUE(ret.docZip[3].XML.isEmpty());
    EXPECT_EQ(ret.docZip[3].NSU, QStringLiteral("000000000000004"));

    const QString pasta = l.a.PastaSalvar() + QStringLiteral("11222333000181/202407/Down/");
    EXPECT_EQ(l.Servico().ListaArqs(), QStringList{pasta + QStringLiteral("35fora-resNFe.xml")});
    for (int i : {0, 2, 3})
        EXPECT_EQ(ret.docZip[i].NomeArq, QString()) << i;
    EXPECT_EQ(LeArquivo(pasta + QStringLiteral("35fora-resNFe.xml")), kDeclaracao + resumo);
    // Nothing outside the save folder.
    EXPECT_EQ(Arquivos(l.a.pasta.path()).filter(QRegularExpression(QStringLiteral("^(?!docs/)"))),
              QStringList());
}
