// Authorisation of a receipt against the fake tax authority: the batch of one
// NFC-e, the protocol written back and the nfeProc saved, rejections, the
// receipt query of a batch kept for later, the digest check, and the checks
// made before anything is sent.
#include "NFeDocumentosTeste.h"
#include "SSLTeste.h"
#include "SefazTeste.h"
#include "UArquivoAtomico.h"
#include "UFisDFeException.h"
#include "UFisNFe.h"
#include "UFisNFeNotasFiscais.h"
#include "UFisNFeWSRecepcao.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;
using testing::HasSubstr;

namespace {

const QString kDuplicidade = QStringLiteral("Rejeição: Duplicidade de NF-e");

// A shop whose receipt is signed and valid, ready to go.
struct Loja {
    Loja() {
        // As the point of sale files its receipts: CNPJ, then year and month.
        TArquivosConfNFe& arquivos = a.nfe.Configuracoes().Arquivos();
        arquivos.SetSepararPorCNPJ(true);
        arquivos.SetSepararPorMes(true);
        arquivos.SetEmissaoPathNFe(true);
        nota = &a.nfe.NotasFiscais().Add();
        TNFe nfe = ParaEnviar(NFCeBase());
        nfe.Ide.tpAmb = taHomologacao;
        nfe.infNFeSupl = TinfNFeSupl();
        nota->NFe() = nfe;
        a.nfe.NotasFiscais().Assinar();
        a.nfe.NotasFiscais().Validar();
        assinado = nota->XMLOriginal();
        chave = nota->NumID();
    }

    TNFeRecepcao& Enviar() const { return a.nfe.WebServices().Enviar(); }
    TNFeRetRecepcao& Retorno() const { return a.nfe.WebServices().Retorno(); }
    // The message Envia raises; empty when it returns.
    QString Envia(bool sincrono = true) {
        return MensagemDe([&] { EXPECT_TRUE(a.nfe.WebServices().Envia("1", sincrono, false)); });
    }
    // Where the authorised document is saved: CNPJ, then year and month.
    QString ArquivoNfeProc() const { return nota->CalcularNomeArquivoCompleto(); }
    // A synchronous answer with the given protocol of this receipt.
    QByteArray RespostaSincrona(const QString& chaveProt, const QString& digVal) const {
        return QStringLiteral(
                   "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">"
                   "<soap:Body><nfeResultMsg "
                   "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4\">"
                   "<retEnviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                   "<tpAmb>2</tpAmb><verAplic>SP_NFCE</verAplic><cStat>104</cStat>"
                   "<xMotivo>Lote processado</xMotivo><cUF>35</cUF>"
                   "<dhRecbto>2024-05-01T10:20:31-03:00</dhRecbto><protNFe versao=\"4.00\">"
                   "<infProt><tpAmb>2</tpAmb><verAplic>SP_NFCE</verAplic><chNFe>%1</chNFe>"
                   "<dhRecbto>2024-05-01T10:20:31-03:00</dhRecbto><nProt>135240000000001</nProt>"
                   "<digVal>%2</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da "
                   "NF-e</xMotivo></infProt></protNFe></retEnviNFe></nfeResultMsg></soap:Body>"
                   "</soap:Envelope>")
            .arg(chaveProt, digVal)
            .toUtf8();
    }

    AmbienteSefaz a;
    NotaFiscal* nota = nullptr;
    QByteArray assinado;
    QString chave;
};

// The receipt as it was before the answer: nothing of a protocol, its signed
// text, and on disk the signed document that signing saved.
void EsperaNotaIntacta(const Loja& l) {
    EXPECT_EQ(l.nota->XMLOriginal(), l.assinado);
    EXPECT_TRUE(l.nota->NFe().procNFe.nProt.isEmpty());
    EXPECT_EQ(LeArquivo(l.ArquivoNfeProc()), l.assinado);
}

} // namespace

// 104 with protocol 100: the note gets the authority's protocol, its XML
// becomes the nfeProc (the signed NFe untouched, then the protNFe as sent),
// saved in the month folder; valid against procNFe_v4.00.xsd and its
// signature still verifies. The batch went once, synchronous, schema-valid,
// and its request and answer were saved under the batch number.
TEST(Autorizacao, Sincrona104Com100GeraONfeProc) {
    Loja l;
    EXPECT_EQ(l.Envia(), QString());

    const TNFeRecepcao& enviar = l.Enviar();
    EXPECT_EQ(enviar.cStat(), 100);
    EXPECT_EQ(enviar.xMotivo(), QStringLiteral("Autorizado o uso da NF-e"));
    EXPECT_TRUE(enviar.Recibo().isEmpty());

    const QByteArray protocolo = l.a.sefaz.protocolo(l.chave);
    ASSERT_FALSE(protocolo.isEmpty());
    const TProcNFe& proc = l.nota->NFe().procNFe;
    EXPECT_EQ(proc.cStat, 100);
    EXPECT_EQ(proc.chNFe, l.chave);
    EXPECT_FALSE(proc.nProt.isEmpty());
    EXPECT_EQ(enviar.Protocolo(), proc.nProt);
    EXPECT_THAT(protocolo.toStdString(), HasSubstr("<nProt>" + proc.nProt.toStdString()));
    EXPECT_EQ(proc.digVal, l.nota->NFe().signature.DigestValue());
    EXPECT_EQ(proc.XML_prot.toUtf8(), protocolo);

    const qsizetype inicioNFe = l.assinado.indexOf("<NFe");
    const QByteArray nfeAssinada = l.assinado.mid(inicioNFe);
    const QByteArray esperado = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                                  "<nfeProc versao=\"4.00\" "
                                                  "xmlns=\"http://www.portalfiscal.inf.br/nfe\">") +
                                nfeAssinada + protocolo + "</nfeProc>";
    EXPECT_EQ(l.nota->XMLOriginal(), esperado);

    const QString arquivo = l.ArquivoNfeProc();
    EXPECT_EQ(l.nota->NomeArq(), arquivo);
    EXPECT_EQ(QFileInfo(arquivo).dir().dirName(), QStringLiteral("202405"));
    const QByteArray gravado = LeArquivo(arquivo);
    EXPECT_EQ(gravado, esperado);
    const QString saida =
        GravaSaida(QStringLiteral("nfeproc"), l.chave + QStringLiteral("-nfe.xml"), gravado);
    EXPECT_EQ(ValidaContraEsquema(saida, EsquemaNFeAtual(QStringLiteral("procNFe_v4.00.xsd"))),
              QString());
    const QString ac = l.a.ac.gravaPem(l.a.pasta.filePath(QStringLiteral("ac.pem")));
    GravaSaida(QStringLiteral("nfeproc"), QStringLiteral("ac.pem"), LeArquivo(ac));
    const ResultadoProcesso xmlsec = Xmlsec1Verifica(saida, ac, {QStringLiteral("infNFe")});
    EXPECT_EQ(xmlsec.codigo, 0) << xmlsec.saida.toStdString();

    const std::vector<RequisicaoSefaz> lotes = l.a.sefaz.requisicoes(ServicoSefaz::Autorizacao);
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0].erroSchema, QString());
    EXPECT_EQ(lotes[0].erroEnvelope, QString());
    EXPECT_THAT(lotes[0].mensagem.toStdString(), HasSubstr("<idLote>1</idLote><indSinc>1</indSinc>"
                                                           "<NFe xmlns"));
    EXPECT_EQ(lotes[0].soapAction,
              QByteArray("\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4/"
                         "nfeAutorizacaoLote\""));
    EXPECT_TRUE(l.a.sefaz.requisicoes(ServicoSefaz::RetAutorizacao).empty());
    EXPECT_EQ(LeArquivo(l.a.PastaSalvar() + QStringLiteral("1-env-lot.xml")),
              QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + enviar.DadosMsg());
    EXPECT_THAT(LeArquivo(l.a.PastaSalvar() + QStringLiteral("1-pro-lot.xml")).toStdString(),
                HasSubstr("<cStat>104</cStat>"));

    EXPECT_TRUE(l.a.log.contains(QStringLiteral("Inicio TNFeRecepcao")));
    const QString linha = QStringLiteral("Versão Layout: 4.00 \r\nAmbiente: 2 \r\nVersão "
                                         "Aplicativo: SEFAZ-FALSA-4.00 \r\nStatus Código: 100 "
                                         "\r\nStatus Descrição: Autorizado o uso da NF-e \r\nUF: "
                                         "SP \r\ndhRecbto: ");
    EXPECT_TRUE(std::any_of(l.a.log.begin(), l.a.log.end(), [&](const QString& s) {
        return s.startsWith(linha);
    })) << l.a.log.join(u'|').toStdString();
    EXPECT_EQ(l.a.estados, (std::vector<TStatusFisNFe>{stNFeRecepcao, stIdle}));
}

// One receipt flushes two files to disk: the signed document before the send
// and the nfeProc over it after the answer. The batch and the answer are
// transcripts, written but not flushed; saving the note again with the same
// text writes nothing, unless its file was changed meanwhile.
TEST(Autorizacao, DuasGravacoesDuraveisPorNota) {
    const std::int64_t antes = GravacoesDuraveis();
    Loja l;
    EXPECT_EQ(GravacoesDuraveis() - antes, 1);
    EXPECT_EQ(LeArquivo(l.ArquivoNfeProc()), l.assinado);

    EXPECT_EQ(l.Envia(), QString());
    EXPECT_EQ(GravacoesDuraveis() - antes, 2);
    const QString arquivo = l.ArquivoNfeProc();
    EXPECT_EQ(LeArquivo(arquivo), l.nota->XMLOriginal());
    EXPECT_TRUE(l.nota->XMLOriginal().contains("<protNFe"));
    EXPECT_THAT(LeArquivo(l.a.PastaSalvar() + QStringLiteral("1-env-lot.xml")).toStdString(),
                HasSubstr("<idLote>1</idLote>"));
    EXPECT_THAT(LeArquivo(l.a.PastaSalvar() + QStringLiteral("1-pro-lot.xml")).toStdString(),
                HasSubstr("<cStat>104</cStat>"));

    // The fiscal command layer saves the note at the end: already on disk.
    ASSERT_TRUE(l.nota->GravarXML());
    EXPECT_EQ(GravacoesDuraveis() - antes, 2);
    EXPECT_EQ(LeArquivo(arquivo), l.nota->XMLOriginal());

    // A file removed or rewritten by someone else is written again.
    for (const char* caso : {"removido", "reescrito"}) {
        SCOPED_TRACE(caso);
        const std::int64_t agora = GravacoesDuraveis();
        if (qstrcmp(caso, "removido") == 0) {
            ASSERT_TRUE(QFile::remove(arquivo));
        } else {
            QFile f(arquivo);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("<outro/>");
        }
        ASSERT_TRUE(l.nota->GravarXML());
        EXPECT_EQ(GravacoesDuraveis() - agora, 1);
        EXPECT_EQ(LeArquivo(arquivo), l.nota->XMLOriginal());
    }
}

// A rejection of the document, or of the batch as a whole, raises with the
// authority's text; the codes stay readable and the note is not touched.
TEST(Autorizacao, RejeicoesLevantamComOTextoDaSefaz) {
    const struct {
        CenarioSefaz cenario;
        int cStat;
        QString texto;
    } casos[] = {
        {CenarioSefaz::Codigo(104, 204), 204, kDuplicidade},
        {CenarioSefaz::Codigo(104, 539), 539,
         QStringLiteral("Rejeição: Duplicidade de NF-e com diferença na Chave de Acesso")},
        {CenarioSefaz::Codigo(225), 225, QStringLiteral("Rejeição: código 225")},
        {CenarioSefaz::Codigo(108), 108,
         QStringLiteral("Serviço Paralisado Momentaneamente (curto prazo)")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.cStat);
        Loja l;
        l.a.sefaz.define(ServicoSefaz::Autorizacao, caso.cenario);
        EXPECT_EQ(l.Envia(), caso.texto);
        EXPECT_EQ(l.Enviar().cStat(), caso.cStat);
        EXPECT_EQ(l.Enviar().xMotivo(), caso.texto);
        EXPECT_GT(l.Enviar().dhRecbto(), 0);
        EXPECT_TRUE(l.a.log.contains(QStringLiteral("ERRO: ") + caso.texto));
        EsperaNotaIntacta(l);
        EXPECT_TRUE(l.a.sefaz.requisicoes(ServicoSefaz::RetAutorizacao).empty());
    }
}

// The authority keeps a synchronous batch for later (103 with a receipt): the
// receipt query fetches the protocol with that number and authorises the note.
TEST(Autorizacao, Sincrona103ComReciboConsultaORecibo) {
    Loja l;
    l.a.sefaz.enfileira(ServicoSefaz::Autorizacao, CenarioSefaz::Codigo(103));
    EXPECT_EQ(l.Envia(), QString());

    EXPECT_EQ(l.Enviar().cStat(), 103);
    const QString recibo = l.Enviar().Recibo();
    ASSERT_EQ(recibo.size(), 15);
    const std::vector<RequisicaoSefaz> consultas =
        l.a.sefaz.requisicoes(ServicoSefaz::RetAutorizacao);
    ASSERT_EQ(consultas.size(), 1u);
    EXPECT_EQ(consultas[0].erroSchema, QString());
    EXPECT_EQ(consultas[0].mensagem,
              QByteArrayLiteral("<consReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                                "versao=\"4.00\"><tpAmb>2</tpAmb><nRec>") +
                  recibo.toUtf8() + "</nRec></consReciNFe>");

    EXPECT_EQ(l.Retorno().cStat(), 100);
    EXPECT_EQ(l.Retorno().ChaveNFe(), l.chave);
    EXPECT_EQ(l.Retorno().Protocolo(), l.nota->NFe().procNFe.nProt);
    EXPECT_TRUE(l.nota->Confirmada());
    EXPECT_EQ(l.nota->XMLOriginal().indexOf("<nfeProc"), 38);
    EXPECT_THAT(l.nota->XMLOriginal().toStdString(),
                HasSubstr(l.a.sefaz.protocolo(l.chave).toStdString()));
    EXPECT_EQ(LeArquivo(l.ArquivoNfeProc()), l.nota->XMLOriginal());
    // The answer of the query is saved under the receipt number.
    EXPECT_THAT(
        LeArquivo(l.a.PastaSalvar() + recibo + QStringLiteral("-pro-rec.xml")).toStdString(),
        HasSubstr("<cStat>104</cStat>"));
    EXPECT_EQ(l.a.estados,
              (std::vector<TStatusFisNFe>{stNFeRecepcao, stIdle, stNFeRetRecepcao, stIdle}));
}

// With Tentativas 2 an authority that keeps answering "in processing" is
// asked three times; then Envia raises with its text.
TEST(Autorizacao, LoteEmProcessamentoAteAUltimaTentativa) {
    Loja l;
    l.a.nfe.Configuracoes().WebServices().SetTentativas(2);
    l.a.sefaz.enfileira(ServicoSefaz::Autorizacao, CenarioSefaz::Codigo(103));
    l.a.sefaz.define(ServicoSefaz::RetAutorizacao, CenarioSefaz::Codigo(105));

    EXPECT_EQ(l.Envia(), QStringLiteral("Lote em processamento"));
    EXPECT_EQ(l.a.sefaz.requisicoes(ServicoSefaz::RetAutorizacao).size(), 3u);
    EXPECT_EQ(l.Retorno().cStat(), 105);
    EsperaNotaIntacta(l);
    EXPECT_EQ(l.a.nfe.Status(), stIdle);
}

// Envia looks at its argument: asked asynchronously, an NFC-e still goes with
// indSinc 1, and the receipt query follows (with no receipt to ask for).
TEST(Autorizacao, EnviaAssincronoConsultaReciboMesmoParaNFCe) {
    Loja l;
    EXPECT_EQ(l.Envia(false), QStringLiteral("Rejeição: Falha no schema XML"));
    EXPECT_TRUE(l.Enviar().Sincrono());
    const std::vector<RequisicaoSefaz> lotes = l.a.sefaz.requisicoes(ServicoSefaz::Autorizacao);
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_THAT(lotes[0].mensagem.toStdString(), HasSubstr("<indSinc>1</indSinc>"));
    const std::vector<RequisicaoSefaz> consultas =
        l.a.sefaz.requisicoes(ServicoSefaz::RetAutorizacao);
    ASSERT_EQ(consultas.size(), 1u);
    EXPECT_THAT(consultas[0].mensagem.toStdString(), HasSubstr("<nRec"));
    EXPECT_TRUE(l.nota->Confirmada());
}

// A real synchronous answer of an authority, for the real receipt it answers:
// every protocol field lands where it belongs.
TEST(Autorizacao, RespostaRealLidaNosCamposDoProtocolo) {
    AmbienteSefaz a;
    a.nfe.Configuracoes().WebServices().SetParams(
        a.sefaz.TabelaServicos(QStringLiteral("NFCe"), QStringLiteral("RS")));
    a.sefaz.define(ServicoSefaz::Autorizacao,
                   CenarioSefaz::Fixo(LeArquivo(
                       PastaDados() + QStringLiteral("/soap/retorno-autorizacao-104-100.xml"))));
    // A copy of the receipt: the authorised document is written over the file
    // the note was loaded from.
    const QString arquivo = a.pasta.filePath(QStringLiteral("nfce.xml"));
    ASSERT_TRUE(
        QFile::copy(PastaDados() + QStringLiteral("/nfe/nfce_signed_with_qrcode.xml"), arquivo));
    TNotasFiscais& notas = a.nfe.NotasFiscais();
    ASSERT_TRUE(notas.LoadFromFile(arquivo));
    NotaFiscal& nota = notas[0];

    EXPECT_TRUE(a.nfe.WebServices().Envia("1", true, false));

    const TNFeRecepcao& enviar = a.nfe.WebServices().Enviar();
    EXPECT_EQ(enviar.versao(), QStringLiteral("4.00"));
    EXPECT_EQ(enviar.TpAmb(), taHomologacao);
    EXPECT_EQ(enviar.verAplic(), QStringLiteral("RSnfce202110201401"));
    EXPECT_EQ(enviar.cStat(), 100);
    EXPECT_EQ(enviar.cUF(), 43);
    EXPECT_EQ(enviar.xMotivo(), QStringLiteral("Autorizado o uso da NF-e"));
    EXPECT_EQ(DiasParaDataHora(enviar.dhRecbto()),
              QDateTime(QDate(2021, 11, 11), QTime(19, 2, 28)));
    EXPECT_EQ(enviar.Protocolo(), QStringLiteral("143210000624926"));

    const TProcNFe& proc = nota.NFe().procNFe;
    EXPECT_EQ(proc.tpAmb, taHomologacao);
    EXPECT_EQ(proc.verAplic, QStringLiteral("RSnfce202110201401"));
    EXPECT_EQ(proc.chNFe, QStringLiteral("43211105730928000145650010000002401717268120"));
    EXPECT_EQ(DiasParaDataHora(proc.dhRecbto), QDateTime(QDate(2021, 11, 11), QTime(19, 2, 28)));
    EXPECT_EQ(proc.nProt, QStringLiteral("143210000624926"));
    EXPECT_EQ(proc.digVal, QStringLiteral("aWpBMlDjIlWUn2ALNSdwzLi2ntE="));
    EXPECT_EQ(proc.cStat, 100);
    EXPECT_EQ(proc.xMotivo, QStringLiteral("Autorizado o uso da NF-e"));
    EXPECT_EQ(proc.XML_prot,
              QStringLiteral("<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>"
                             "RSnfce202110201401</verAplic><chNFe>"
                             "43211105730928000145650010000002401717268120</chNFe><dhRecbto>"
                             "2021-11-11T19:02:28-03:00</dhRecbto><nProt>143210000624926</nProt>"
                             "<digVal>aWpBMlDjIlWUn2ALNSdwzLi2ntE=</digVal><cStat>100</cStat>"
                             "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>"));
    EXPECT_TRUE(nota.XMLOriginal().endsWith(proc.XML_prot.toUtf8() + "</nfeProc>"));
    EXPECT_EQ(LeArquivo(arquivo), nota.XMLOriginal());
}

// A protocol for a key that is not in the batch authorises nothing: Envia
// raises instead of returning without a protocol.
TEST(Autorizacao, ChaveDesconhecidaNaRespostaEFalha) {
    Loja l;
    const QString outra = QStringLiteral("43211105730928000145650010000002401717268120");
    l.a.sefaz.define(ServicoSefaz::Autorizacao,
                     CenarioSefaz::Fixo(l.RespostaSincrona(outra, QStringLiteral("AAAA"))));
    EXPECT_EQ(l.Envia(), QStringLiteral("Protocolo recebido para a chave ") + outra +
                             QStringLiteral(", que não pertence ao lote enviado."));
    EXPECT_EQ(l.Enviar().cStat(), 100);
    EsperaNotaIntacta(l);
}

// With Geral.ValidarDigest a digest that differs from the note's raises and
// leaves the note as it was; without it (as the point of sale configures the
// component) the same answer authorises.
TEST(Autorizacao, DigestDiferenteComValidarDigest) {
    for (const bool validar : {true, false}) {
        SCOPED_TRACE(validar);
        Loja l;
        l.a.nfe.Configuracoes().Geral().SetValidarDigest(validar);
        const QString digVal = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAA=");
        l.a.sefaz.define(ServicoSefaz::Autorizacao,
                         CenarioSefaz::Fixo(l.RespostaSincrona(l.chave, digVal)));
        const QString erro = l.Envia();
        if (validar) {
            EXPECT_EQ(erro, QStringLiteral("DigestValue do documento ") + l.chave +
                                QStringLiteral(" não confere."));
            EsperaNotaIntacta(l);
            EXPECT_TRUE(l.a.log.contains(QStringLiteral("ERRO: ") + erro));
        } else {
            EXPECT_EQ(erro, QString());
            EXPECT_EQ(l.nota->NFe().procNFe.digVal, digVal);
            EXPECT_EQ(LeArquivo(l.ArquivoNfeProc()), l.nota->XMLOriginal());
        }
    }
}

// A protocol without its text never takes the place of the signed document:
// the protocol record is kept, the XML and the files are not touched.
TEST(Autorizacao, ProtocoloVazioNaoSubstituiOXmlAssinado) {
    Loja l;
    TProtocoloNFe protocolo;
    protocolo.chNFe = l.chave;
    protocolo.nProt = QStringLiteral("135240000000001");
    protocolo.cStat = 100;
    protocolo.xMotivo = QStringLiteral("Autorizado o uso da NF-e");
    GravarProtocoloNaNota(l.a.nfe, *l.nota, protocolo, QStringLiteral("4.00"), TGeradorOpcoes());
    EXPECT_EQ(l.nota->NFe().procNFe.nProt, protocolo.nProt);
    EXPECT_EQ(l.nota->XMLOriginal(), l.assinado);
    EXPECT_EQ(l.nota->XMLAssinado(), l.assinado);
    EXPECT_EQ(LeArquivo(l.ArquivoNfeProc()), l.assinado);
}

// What is refused before anything goes out: a second NFC-e in the batch, a
// document of another environment, a batch above 500 KB.
TEST(Autorizacao, RecusasAntesDoEnvio) {
    {
        Loja l;
        l.a.nfe.NotasFiscais().Add().NFe() = l.nota->NFe();
        EXPECT_EQ(l.Envia(), QStringLiteral("ERRO: Conjunto de NFC-e transmitidas (máximo de 1 "
                                            "NFC-e) excedido. Quantidade atual: 2"));
        EXPECT_TRUE(l.a.sefaz.requisicoes().empty());
    }
    {
        Loja l;
        l.a.nfe.Configuracoes().WebServices().SetAmbiente(taProducao);
        EXPECT_EQ(l.Envia(), QStringLiteral("Ambiente do XML (tpAmb) é diferente do configurado no "
                                            "Componente (Configuracoes.WebServices.Ambiente)"));
        EXPECT_TRUE(l.a.sefaz.requisicoes().empty());
    }
}

// A batch of exactly 512000 bytes goes; one byte more is refused with its size.
TEST(Autorizacao, LimiteDe500KB) {
    Loja l;
    l.a.sefaz.define(ServicoSefaz::Autorizacao, CenarioSefaz::Codigo(104, 204));
    EXPECT_EQ(l.Envia(), kDuplicidade);
    const qsizetype base = l.Enviar().DadosMsg().size();
    for (const qsizetype tamanho : {qsizetype(512000), qsizetype(512001)}) {
        SCOPED_TRACE(tamanho);
        // White space after the signature weighs without touching what is signed.
        QByteArray grande = l.assinado;
        grande.insert(grande.indexOf("</NFe>"), QByteArray(tamanho - base, ' '));
        l.nota->SetXMLAssinado(grande);
        const std::size_t antes = l.a.sefaz.requisicoes().size();
        const QString erro = l.Envia();
        EXPECT_EQ(l.Enviar().DadosMsg().size(), tamanho);
        if (tamanho == 512000) {
            EXPECT_EQ(erro, kDuplicidade);
            EXPECT_EQ(l.a.sefaz.requisicoes().size(), antes + 1);
        } else {
            EXPECT_EQ(erro, QStringLiteral("Tamanho do XML de Dados superior a 500 Kbytes. "
                                           "Tamanho atual: 500 Kbytes"));
            EXPECT_EQ(l.a.sefaz.requisicoes().size(), antes);
        }
    }
}

// An NF-e batch sent for later processing: the receipt of the asynchronous
// answer, then the receipt query that authorises the note.
TEST(Autorizacao, NFeAssincronaComRecibo) {
    AmbienteSefaz a;
    TConfiguracoesNFe& c = a.nfe.Configuracoes();
    c.Geral().SetModeloDF(moNFe);
    c.WebServices().SetParams(a.sefaz.TabelaServicos(QStringLiteral("NFe")));
    NotaFiscal& nota = a.nfe.NotasFiscais().Add();
    TNFe nfe = ParaEnviar(NFeBase());
    nfe.Ide.tpAmb = taHomologacao;
    nfe.infNFeSupl = TinfNFeSupl();
    nota.NFe() = nfe;
    a.nfe.NotasFiscais().Assinar();
    a.nfe.NotasFiscais().Validar();

    EXPECT_TRUE(a.nfe.WebServices().Envia(qint64(42), false, false));
    const TNFeRecepcao& enviar = a.nfe.WebServices().Enviar();
    EXPECT_FALSE(enviar.Sincrono());
    EXPECT_EQ(enviar.cStat(), 103);
    EXPECT_EQ(enviar.xMotivo(), QStringLiteral("Lote recebido com sucesso"));
    EXPECT_EQ(enviar.TMed(), 1);
    const QString recibo = enviar.Recibo();
    ASSERT_EQ(recibo.size(), 15);
    const std::vector<RequisicaoSefaz> lotes = a.sefaz.requisicoes(ServicoSefaz::Autorizacao);
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0].erroSchema, QString());
    EXPECT_THAT(lotes[0].mensagem.toStdString(),
                HasSubstr("<idLote>42</idLote><indSinc>0</indSinc>"));
    EXPECT_THAT(LeArquivo(a.PastaSalvar() + QStringLiteral("42-rec.xml")).toStdString(),
                HasSubstr("<nRec>" + recibo.toStdString() + "</nRec>"));
    EXPECT_TRUE(std::any_of(a.log.begin(), a.log.end(), [&](const QString& s) {
        return s.startsWith(
            QStringLiteral("Versão Layout: 4.00 \r\nAmbiente: 2 \r\nVersão "
                           "Aplicativo: SEFAZ-FALSA-4.00 \r\nStatus Código: 103 "
                           "\r\nStatus Descrição: Lote recebido com sucesso \r\nUF: "
                           "SP \r\nRecibo: ") +
            recibo + QStringLiteral(" \r\nRecebimento: "));
    }));

    EXPECT_EQ(a.nfe.WebServices().Retorno().cStat(), 100);
    EXPECT_TRUE(nota.Confirmada());
    EXPECT_TRUE(nota.XMLOriginal().contains("<nfeProc versao=\"4.00\""));
    EXPECT_TRUE(std::any_of(a.log.begin(), a.log.end(), [&](const QString& s) {
        return s.startsWith(QStringLiteral("Versão Layout: 4.00 \r\nAmbiente: 2 \r\nVersão "
                                           "Aplicativo: SEFAZ-FALSA-4.00 \r\nRecibo: ") +
                            recibo + QStringLiteral(" \r\nStatus Código: 104 \r\n"));
    }));

    // The next call first empties the protocol data the last receipt answer gave.
    a.nfe.WebServices().Retorno().Clear();
    EXPECT_TRUE(nota.NFe().procNFe.nProt.isEmpty());
    EXPECT_EQ(nota.NFe().procNFe.cStat, 0);
}

// A receipt answer that refuses the document: its protocol record is kept,
// the XML is not replaced, and Envia raises naming the refused receipt.
TEST(Autorizacao, ReciboComNotaNaoConfirmada) {
    Loja l;
    l.a.sefaz.enfileira(ServicoSefaz::Autorizacao, CenarioSefaz::Codigo(103, 204));
    EXPECT_EQ(l.Envia(), QStringLiteral("Nota(s) não confirmadas:\r\n") +
                             QString::number(l.nota->NFe().Ide.nNF) + QStringLiteral("->204-") +
                             kDuplicidade + QStringLiteral("\r\n"));
    EXPECT_EQ(l.Retorno().cStat(), 204);
    EXPECT_EQ(l.Retorno().xMotivo(), kDuplicidade);
    EXPECT_EQ(l.nota->NFe().procNFe.cStat, 204);
    EXPECT_EQ(l.nota->XMLOriginal(), l.assinado);
    EXPECT_EQ(LeArquivo(l.ArquivoNfeProc()), l.assinado);
}

// A zipped batch: gzip of the declared batch text in Base64, in the zipped
// body element with the zipped action.
TEST(Autorizacao, LoteCompactado) {
    Loja l;
    l.Envia();
    const QByteArray texto = l.Enviar().DadosMsg();
    l.a.sefaz.define(ServicoSefaz::Autorizacao, CenarioSefaz::Codigo(104, 204));
    MensagemDe([&] { l.a.nfe.WebServices().Envia("1", true, true); });

    const QByteArray compactado = l.Enviar().DadosMsg();
    const QString arquivo = l.a.pasta.filePath(QStringLiteral("lote.gz"));
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromBase64(compactado));
    f.close();
    const ResultadoProcesso gzip =
        Executa(QStringLiteral("gzip"), {QStringLiteral("-dc"), arquivo});
    EXPECT_EQ(gzip.codigo, 0);
    EXPECT_EQ(gzip.saida.toUtf8(),
              QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + texto);
    EXPECT_EQ(l.Enviar().SoapAction(),
              QStringLiteral("http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4/"
                             "nfeAutorizacaoLoteZIP"));
    EXPECT_EQ(l.Enviar().BodyElement(), QStringLiteral("nfeDadosMsgZip"));
    EXPECT_THAT(l.Enviar().EnvelopeSoap().toStdString(),
                HasSubstr("<nfeDadosMsgZip xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/"
                          "NFeAutorizacao4\">" +
                          compactado.toStdString() + "</nfeDadosMsgZip>"));
}
