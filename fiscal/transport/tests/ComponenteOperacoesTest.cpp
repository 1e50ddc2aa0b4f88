// The component's batch operations against the fake tax authority: sending
// several NF-e at once (zipped, processed later, printed), cancelling every
// loaded document, correction letters, voiding, the event and voiding prints
// and the event request written into a stream.
#include "EventosTeste.h"
#include "NFeDocumentosTeste.h"
#include "SSLTeste.h"
#include "SefazTeste.h"
#include "UFisCartaCorrecao.h"
#include "UFisDFeException.h"
#include "UFisEnvEvento.h"
#include "UFisNFe.h"
#include "UFisNFeNotasFiscais.h"
#include "UFisNFeWSEvento.h"
#include "UFisNFeWSInutilizacao.h"
#include "UFisNFeWSRecepcao.h"
#include "UFisNFeWSStatus.h"
#include "UFisNFeWebServices.h"
#include "URelogio.h"
#include "VelkTeste.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;
using testing::HasSubstr;

namespace {

const QString kCSC = QStringLiteral("CSC-DE-TESTE-0123456789");

// A company issuing NF-e: `quantidade` documents of its own, numbered from
// 101, waiting in the notes list (not yet signed).
struct Empresa {
    explicit Empresa(int quantidade) {
        FixaRelogio(QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30)));
        TConfiguracoesNFe& c = a.nfe.Configuracoes();
        c.Geral().SetModeloDF(moNFe);
        c.WebServices().SetParams(a.sefaz.TabelaServicos(QStringLiteral("NFe")));
        c.Arquivos().SetSalvar(false);
        for (int i = 0; i < quantidade; ++i) {
            NotaFiscal& nota = a.nfe.NotasFiscais().Add();
            TNFe nfe = ParaEnviar(NFeBase());
            nfe.Ide.tpAmb = taHomologacao;
            nfe.Ide.nNF = 101 + i;
            nfe.infNFeSupl = TinfNFeSupl();
            nota.NFe() = nfe;
        }
    }
    NotaFiscal& Nota(int i) const { return a.nfe.NotasFiscais()[i]; }
    // Sends the loaded documents as the authority's own, authorised.
    void Autoriza() { ASSERT_TRUE(a.nfe.Enviar(qint64(1), false)); }

    AmbienteSefaz a;
};

// The protocol number the fake gave a key.
QString ProtocoloDaSefaz(const SefazFalsa& s, const QString& chave) {
    const QByteArray prot = s.protocolo(chave);
    const qsizetype i = prot.indexOf("<nProt>");
    const qsizetype f = prot.indexOf("</nProt>");
    return i < 0 || f < 0 ? QString() : QString::fromUtf8(prot.mid(i + 7, f - i - 7));
}

// A receipt answer of a processed batch with one protocol per (key, status).
QByteArray RespostaRecibo(const std::vector<std::pair<QString, int>>& protocolos) {
    QString prot;
    int n = 0;
    for (const auto& [chave, cStat] : protocolos) {
        prot += QStringLiteral("<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFE"
                               "</verAplic><chNFe>") +
                chave + QStringLiteral("</chNFe><dhRecbto>2024-05-01T10:20:31-03:00</dhRecbto>");
        if (cStat == 100)
            prot += QStringLiteral("<nProt>13524000000010%1</nProt>").arg(++n);
        prot += QStringLiteral("<cStat>%1</cStat><xMotivo>%2</xMotivo></infProt></protNFe>")
                    .arg(cStat)
                    .arg(SefazFalsa::Motivo(cStat));
    }
    return (QStringLiteral("<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">"
                           "<soap:Body><nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/"
                           "wsdl/NFeRetAutorizacao4\"><retConsReciNFe xmlns=\"http://www."
                           "portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>"
                           "SP_NFE</verAplic><nRec>351240000000001</nRec><cStat>104</cStat>"
                           "<xMotivo>Lote processado</xMotivo><cUF>35</cUF><dhRecbto>2024-05-01T"
                           "10:20:31-03:00</dhRecbto>") +
            prot + QStringLiteral("</retConsReciNFe></nfeResultMsg></soap:Body></soap:Envelope>"))
        .toUtf8();
}

// No line of the component's log and no message carries a secret.
void EsperaSemSegredos(const QStringList& textos) {
    for (const QString& t : textos) {
        EXPECT_FALSE(t.contains(kSenhaLoja)) << t.toStdString();
        EXPECT_FALSE(t.contains(kCSC)) << t.toStdString();
    }
}

// A receipt report that only counts what it is asked to print.
class RelatorioContador : public TFisDFeDANFeReport {
public:
    void ImprimirDANFE(const TNFe* NFe) override {
        impressas << (NFe ? NFe->infNFe.ID.mid(3) : QStringLiteral("todas"));
    }
    QStringList impressas;
};

} // namespace

// Three NF-e in one zipped batch that the authority processes later: the
// batch goes once in the zipped body element, the receipt query brings three
// protocols, and each document becomes its nfeProc, valid against
// procNFe_v4.00.xsd and still verifying with xmlsec1.
TEST(ComponenteEnviar, TresNFeAssincronasECompactadas) {
    Empresa e(3);
    EXPECT_TRUE(e.a.nfe.Enviar(QStringLiteral("77"), false, false, true));

    const std::vector<RequisicaoSefaz> lotes = e.a.sefaz.requisicoes(ServicoSefaz::Autorizacao);
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0].erroEnvelope, QString());
    EXPECT_EQ(lotes[0].erroSchema, QString());
    EXPECT_EQ(lotes[0].elementoCorpo, QStringLiteral("nfeDadosMsgZip"));
    EXPECT_EQ(lotes[0].soapAction, QByteArray("\"http://www.portalfiscal.inf.br/nfe/wsdl/"
                                              "NFeAutorizacao4/nfeAutorizacaoLoteZIP\""));
    EXPECT_THAT(lotes[0].mensagem.toStdString(),
                HasSubstr("<idLote>77</idLote><indSinc>0</indSinc><NFe"));
    EXPECT_EQ(lotes[0].mensagem.count("<NFe xmlns"), 3);
    EXPECT_EQ(e.a.nfe.WebServices().Enviar().cStat(), 103);
    ASSERT_EQ(e.a.sefaz.requisicoes(ServicoSefaz::RetAutorizacao).size(), 1u);
    EXPECT_EQ(e.a.nfe.WebServices().Retorno().cStat(), 100);

    const QString ac = e.a.ac.gravaPem(e.a.pasta.filePath(QStringLiteral("ac.pem")));
    GravaSaida(QStringLiteral("nfeproc"), QStringLiteral("ac-lote.pem"), LeArquivo(ac));
    QStringList chaves;
    for (int i = 0; i < 3; ++i) {
        NotaFiscal& nota = e.Nota(i);
        const QString chave = nota.NumID();
        chaves << chave;
        EXPECT_TRUE(nota.Confirmada()) << i;
        EXPECT_EQ(nota.NFe().procNFe.nProt, ProtocoloDaSefaz(e.a.sefaz, chave));
        EXPECT_TRUE(nota.XMLOriginal().contains("<nfeProc versao=\"4.00\""));
        const QString saida = GravaSaida(
            QStringLiteral("nfeproc"), chave + QStringLiteral("-lote-nfe.xml"), nota.XMLOriginal());
        EXPECT_EQ(ValidaContraEsquema(saida, EsquemaNFeAtual(QStringLiteral("procNFe_v4.00.xsd"))),
                  QString());
        const ResultadoProcesso xmlsec = Xmlsec1Verifica(saida, ac, {QStringLiteral("infNFe")});
        EXPECT_EQ(xmlsec.codigo, 0) << xmlsec.saida.toStdString();
    }
    EXPECT_EQ(chaves.removeDuplicates(), 0);
    EsperaSemSegredos(e.a.log);
}

// The count checks come before anything is signed or sent.
TEST(ComponenteEnviar, LoteVazioOuAcimaDe50AntesDaRede) {
    const struct {
        int quantidade;
        QString mensagem;
    } casos[] = {
        {0, QStringLiteral("ERRO: Nenhuma NF-e adicionada ao Lote")},
        {51, QStringLiteral("ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. "
                            "Quantidade atual: 51")},
    };
    for (const auto& c : casos) {
        Empresa e(c.quantidade);
        EXPECT_EQ(MensagemDe([&] { e.a.nfe.Enviar(qint64(1)); }), c.mensagem);
        EXPECT_TRUE(e.a.sefaz.requisicoes().empty());
        EXPECT_TRUE(e.a.log.contains(QStringLiteral("ERRO: ") + c.mensagem));
        if (c.quantidade > 0)
            EXPECT_TRUE(e.Nota(0).XMLOriginal().isEmpty()); // not even signed
    }
}

// With Imprimir and a linked report each confirmed document is printed once;
// a refused one is not; without Imprimir nothing is.
TEST(ComponenteEnviar, ImprimeCadaNotaConfirmadaUmaVez) {
    for (const bool imprimir : {true, false}) {
        Empresa e(3);
        RelatorioContador relatorio;
        e.a.nfe.SetDANFE(&relatorio);
        e.a.nfe.NotasFiscais().Assinar();
        e.a.sefaz.enfileira(
            ServicoSefaz::RetAutorizacao,
            CenarioSefaz::Fixo(RespostaRecibo(
                {{e.Nota(0).NumID(), 100}, {e.Nota(1).NumID(), 204}, {e.Nota(2).NumID(), 100}})));
        EXPECT_TRUE(e.a.nfe.Enviar(qint64(2), imprimir));
        EXPECT_FALSE(e.Nota(1).Confirmada());
        if (imprimir)
            EXPECT_EQ(relatorio.impressas, (QStringList{e.Nota(0).NumID(), e.Nota(2).NumID()}));
        else
            EXPECT_TRUE(relatorio.impressas.isEmpty());
        e.a.nfe.SetDANFE(nullptr);
    }
}

// A processed batch whose answer carries a protocol for a key the batch does
// not hold: the call fails naming that key, while the batch's own documents
// still get their protocols and nfeProc (they are authorised).
TEST(ComponenteEnviar, ProtocoloDeChaveForaDoLoteFalha) {
    Empresa e(2);
    e.a.nfe.NotasFiscais().Assinar();
    QString estranha = e.Nota(0).NumID();
    estranha.replace(25, 9, QStringLiteral("000009999"));
    e.a.sefaz.enfileira(
        ServicoSefaz::RetAutorizacao,
        CenarioSefaz::Fixo(
            RespostaRecibo({{e.Nota(0).NumID(), 100}, {estranha, 100}, {e.Nota(1).NumID(), 100}})));
    EXPECT_EQ(MensagemDe([&] { e.a.nfe.Enviar(qint64(3), false); }),
              QStringLiteral("Protocolo recebido para a chave ") + estranha +
                  QStringLiteral(", que não pertence ao lote enviado."));
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(e.Nota(i).Confirmada());
        EXPECT_TRUE(e.Nota(i).XMLOriginal().contains("<nfeProc"));
    }
}

// Two authorised documents cancelled: one consultation and one event each,
// each event schema-valid with the protocol the consultation returned.
TEST(ComponenteCancelamento, DuasNotasAutorizadas) {
    Empresa e(2);
    e.Autoriza();
    const QString justificativa = QStringLiteral("Pedido cancelado pelo cliente antes da entrega");
    e.a.nfe.EventoNFe().XmlEnvio = QByteArrayLiteral("<envEvento>de outro lote</envEvento>");
    EXPECT_TRUE(e.a.nfe.Cancelamento(justificativa, 9));

    const std::vector<RequisicaoSefaz> consultas =
        e.a.sefaz.requisicoes(ServicoSefaz::ConsultaProtocolo);
    const std::vector<RequisicaoSefaz> eventos =
        e.a.sefaz.requisicoes(ServicoSefaz::RecepcaoEvento);
    ASSERT_EQ(consultas.size(), 2u);
    ASSERT_EQ(eventos.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const QString chave = e.Nota(i).NumID();
        const std::string pedido = eventos[size_t(i)].mensagem.toStdString();
        EXPECT_THAT(consultas[size_t(i)].mensagem.toStdString(),
                    HasSubstr("<chNFe>" + chave.toStdString() + "</chNFe>"));
        EXPECT_EQ(eventos[size_t(i)].erroSchema, QString()); // envEventoCancNFe_v1.00.xsd
        EXPECT_THAT(pedido, HasSubstr("<idLote>9</idLote>"));
        EXPECT_THAT(pedido, HasSubstr("<cOrgao>35</cOrgao>"));
        EXPECT_THAT(pedido, HasSubstr("<CNPJ>11222333000181</CNPJ><chNFe>" + chave.toStdString() +
                                      "</chNFe><dhEvento>2024-05-01T10:20:30"));
        EXPECT_THAT(pedido,
                    HasSubstr("<nProt>" + ProtocoloDaSefaz(e.a.sefaz, chave).toStdString() +
                              "</nProt><xJust>" + justificativa.toStdString() + "</xJust>"));
    }
    const TRetInfEvento& ultimo = e.a.nfe.EventoNFe().Evento()[0].RetInfEvento;
    EXPECT_EQ(ultimo.cStat, 135);
    // The request the component writes is that of the last event sent.
    QBuffer fluxo;
    e.a.nfe.GravarStream(fluxo);
    EXPECT_THAT(fluxo.data().toStdString(),
                HasSubstr("<chNFe>" + e.Nota(1).NumID().toStdString() + "</chNFe>"));
    EsperaSemSegredos(e.a.log);
}

// What the authority answers decides: a refused event inside a processed
// batch raises with the event's text (as written it would count as
// cancelled), a refused batch with the batch's; with no document loaded the
// text "ERRO: Nenhuma Nota Fiscal Eletrônica Informada!".
TEST(ComponenteCancelamento, RecusasLevantamComOTextoDaSefaz) {
    const QString justificativa = QStringLiteral("Pedido cancelado pelo cliente antes da entrega");
    const struct {
        int lote;
        int evento;
        QString mensagem;
    } casos[] = {
        {128, 573, QStringLiteral("Rejeição: Duplicidade de Evento")},
        {128, 135, QString()},
        {128, 155, QString()},
        {656, 0, QStringLiteral("Rejeição: Consumo Indevido")},
    };
    for (const auto& c : casos) {
        Empresa e(1);
        e.Autoriza();
        e.a.sefaz.define(ServicoSefaz::RecepcaoEvento, CenarioSefaz::Codigo(c.lote, c.evento));
        EXPECT_EQ(MensagemDe([&] { e.a.nfe.Cancelamento(justificativa, 1); }), c.mensagem)
            << c.lote << "/" << c.evento;
        if (!c.mensagem.isEmpty())
            EXPECT_TRUE(e.a.log.contains(QStringLiteral("ERRO: ") + c.mensagem));
    }
    Empresa vazia(0);
    EXPECT_EQ(MensagemDe([&] { vazia.a.nfe.Cancelamento(justificativa, 1); }),
              QStringLiteral("ERRO: Nenhuma Nota Fiscal Eletrônica Informada!"));
    EXPECT_TRUE(vazia.a.sefaz.requisicoes().empty());
}

namespace {

// Two correction letters for the first document of the company.
void PreencheCartas(Empresa& e) {
    TInfEventoCollection& cartas = e.a.nfe.CartaCorrecao().CCe().Evento();
    cartas.Clear();
    const QString textos[] = {QStringLiteral("Onde se le Rua das Flores leia-se Rua das Rosas"),
                              QStringLiteral("Peso bruto correto: 12,500 kg em 3 volumes")};
    for (int i = 0; i < 2; ++i) {
        TInfEvento& carta = cartas.New().InfEvento;
        carta.chNFe = e.Nota(0).NumID();
        carta.CNPJ = QStringLiteral("11222333000181");
        carta.dhEvento = DataHoraParaDias(Agora());
        carta.nSeqEvento = i + 1;
        carta.tpEvento = teCancelamento; // the copy makes it a correction letter
        carta.detEvento.xCorrecao = textos[i];
        carta.detEvento.SetxCondUso(i == 0 ? QString() : QStringLiteral("Condicao de uso propria"));
    }
}

} // namespace

// The letters are copied as correction letters; the published detail schema
// of the letter is not in the schema folder, so the event service stops
// before the network. With a stand-in detail schema in a copy of the folder,
// one batch of the two letters reaches the authority.
TEST(ComponenteCartaCorrecao, CopiaAsCartasEEnviaUmLote) {
    Empresa e(1);
    e.Autoriza();
    PreencheCartas(e);
    const QString erro = MensagemDe([&] { e.a.nfe.EnviarCartaCorrecao(4); });
    EXPECT_EQ(erro, QStringLiteral("Arquivo \r\n") + QStringLiteral(VELK_SCHEMAS_DIR) +
                        QStringLiteral("/e110110_v1.00.xsd\r\nNão encontrado"));
    EXPECT_TRUE(e.a.sefaz.requisicoes(ServicoSefaz::RecepcaoEvento).empty());

    const TInfEventoCollection& eventos = e.a.nfe.EventoNFe().Evento();
    const TInfEventoCollection& cartas = e.a.nfe.CartaCorrecao().CCe().Evento();
    ASSERT_EQ(eventos.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        const TInfEvento& ev = eventos[i].InfEvento;
        EXPECT_EQ(ev.tpEvento, teCCe);
        EXPECT_EQ(ev.chNFe, cartas[i].InfEvento.chNFe);
        EXPECT_EQ(ev.nSeqEvento, i + 1);
        EXPECT_EQ(ev.cOrgao(), 35);
        EXPECT_EQ(ev.detEvento.xCorrecao, cartas[i].InfEvento.detEvento.xCorrecao);
        EXPECT_EQ(ev.detEvento.xCondUso(), cartas[i].InfEvento.detEvento.xCondUso());
    }
    EXPECT_EQ(eventos[0].InfEvento.detEvento.xCondUso(), TDetEvento::CondicaoDeUsoPadrao());
    EXPECT_EQ(eventos[1].InfEvento.detEvento.xCondUso(), QStringLiteral("Condicao de uso propria"));

    // A copy of the schema folder with a stand-in detail schema of our own.
    const QString pasta = e.a.pasta.filePath(QStringLiteral("schemas"));
    ASSERT_TRUE(QDir().mkpath(pasta));
    for (const QString& nome : QDir(QStringLiteral(VELK_SCHEMAS_DIR)).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELK_SCHEMAS_DIR "/") + nome, pasta + u'/' + nome));
    QFile detalhe(pasta + QStringLiteral("/e110110_v1.00.xsd"));
    ASSERT_TRUE(detalhe.open(QIODevice::WriteOnly));
    detalhe.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
        "targetNamespace=\"http://www.portalfiscal.inf.br/nfe\" elementFormDefault=\"qualified\">"
        "<xs:simpleType name=\"Texto\"><xs:restriction base=\"xs:string\"><xs:minLength "
        "value=\"1\"/></xs:restriction></xs:simpleType>"
        "<xs:element name=\"detEvento\"><xs:complexType><xs:sequence>"
        "<xs:element name=\"descEvento\" type=\"Texto\"/>"
        "<xs:element name=\"xCorrecao\"><xs:simpleType><xs:restriction base=\"xs:string\">"
        "<xs:minLength value=\"15\"/><xs:maxLength value=\"1000\"/></xs:restriction>"
        "</xs:simpleType></xs:element>"
        "<xs:element name=\"xCondUso\" type=\"Texto\"/>"
        "</xs:sequence><xs:attribute name=\"versao\" type=\"Texto\" use=\"required\"/>"
        "</xs:complexType></xs:element></xs:schema>");
    detalhe.close();
    e.a.nfe.Configuracoes().Arquivos().SetPathSchemas(pasta);

    EXPECT_TRUE(e.a.nfe.EnviarCartaCorrecao(4));
    const std::vector<RequisicaoSefaz> lotes = e.a.sefaz.requisicoes(ServicoSefaz::RecepcaoEvento);
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0].erroSchema, QString());
    const std::string pedido = lotes[0].mensagem.toStdString();
    EXPECT_EQ(lotes[0].mensagem.count("<tpEvento>110110</tpEvento>"), 2);
    EXPECT_THAT(pedido, HasSubstr("<idLote>4</idLote>"));
    EXPECT_THAT(pedido, HasSubstr("<nSeqEvento>2</nSeqEvento>"));
    EXPECT_THAT(pedido, HasSubstr("Rua das Rosas"));
    EXPECT_THAT(pedido, HasSubstr("Peso bruto correto"));
    EXPECT_EQ(e.a.nfe.WebServices().EnvEvento().cStat(), 128);
}

// The voiding goes with the model of the settings.
TEST(ComponenteInutilizar, ModeloDasConfiguracoes) {
    const struct {
        TpcnModeloDF modelo;
        const char* tabela;
        const char* mod;
    } casos[] = {{moNFCe, "NFCe", "<mod>65</mod>"}, {moNFe, "NFe", "<mod>55</mod>"}};
    for (const auto& c : casos) {
        AmbienteSefaz a;
        a.nfe.Configuracoes().Geral().SetModeloDF(c.modelo);
        a.nfe.Configuracoes().WebServices().SetParams(
            a.sefaz.TabelaServicos(QString::fromLatin1(c.tabela)));
        EXPECT_TRUE(a.nfe.Inutilizar(QStringLiteral("11.222.333/0001-81"),
                                     QStringLiteral("Numeração pulada por falha do sistema"), 2024,
                                     1, 10, 12));
        const std::vector<RequisicaoSefaz> r = a.sefaz.requisicoes(ServicoSefaz::Inutilizacao);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].erroSchema, QString());
        EXPECT_THAT(r[0].mensagem.toStdString(), HasSubstr(c.mod));
        EXPECT_THAT(r[0].mensagem.toStdString(),
                    HasSubstr("<nNFIni>10</nNFIni><nNFFin>12</nNFFin>"));
        EXPECT_EQ(a.nfe.WebServices().Inutilizacao().cStat(), 102);
        EsperaSemSegredos(a.log);
    }
}

// The four prints reach the matching operation of the linked report (the
// base report names the one it was asked for); without a report they raise
// "Componente DANFE não associado.".
TEST(ComponenteImpressao, EventoEInutilizacaoPeloRelatorio) {
    AmbienteSefaz a;
    const struct {
        std::function<void()> acao;
        const char* operacao;
    } casos[] = {
        {[&] { a.nfe.ImprimirEvento(); }, "ImprimirEVENTO"},
        {[&] { a.nfe.ImprimirEventoPDF(); }, "ImprimirEVENTOPDF"},
        {[&] { a.nfe.ImprimirInutilizacao(); }, "ImprimirINUTILIZACAO"},
        {[&] { a.nfe.ImprimirInutilizacaoPDF(); }, "ImprimirINUTILIZACAOPDF"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(MensagemDe(c.acao), QStringLiteral("Componente DANFE não associado."))
            << c.operacao;
        TFisDFeDANFeReport relatorio;
        a.nfe.SetDANFE(&relatorio);
        EXPECT_EQ(MensagemDe(c.acao),
                  QString::fromLatin1(c.operacao) + QStringLiteral(" não implementado em: "
                                                                   "TFisDFeDANFeReport"));
        a.nfe.SetDANFE(nullptr);
    }
    EXPECT_EQ(a.log.count(QStringLiteral("ERRO: Componente DANFE não associado.")), 4);
}

// The event request replaces whatever the stream held, whatever the stream;
// it is built first only when the component has none yet.
TEST(ComponenteGravarStream, SubstituiOConteudo) {
    AmbienteSefaz a;
    NotaFiscal& nota = NotaAssinada(a);
    FixaRelogio(kMomentoEventos);
    TInfEvento& evento = EventoCancelamento(a.nfe);
    evento.chNFe = ChaveDaNota(nota);
    evento.CNPJ = QStringLiteral("11222333000181");
    evento.nSeqEvento = 1;
    evento.detEvento.nProt = QStringLiteral("135240000000001");
    const QByteArray lixo(20000, 'x');
    const QString arquivo = a.pasta.filePath(QStringLiteral("evento.xml"));

    const struct {
        const char* nome;
        std::function<QByteArray(TFisNFe&)> grava;
    } casos[] = {
        {"buffer aberto",
         [&](TFisNFe& nfe) {
             QBuffer b;
             b.setData(lixo);
             b.open(QIODevice::ReadWrite);
             b.seek(500);
             EXPECT_TRUE(nfe.GravarStream(b));
             return b.data();
         }},
        {"buffer fechado",
         [&](TFisNFe& nfe) {
             QBuffer b;
             b.setData(lixo);
             EXPECT_TRUE(nfe.GravarStream(b));
             return b.data();
         }},
        {"arquivo fechado",
         [&](TFisNFe& nfe) {
             QFile f(arquivo);
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(lixo);
             f.close();
             EXPECT_TRUE(nfe.GravarStream(f));
             f.close();
             return LeArquivo(arquivo);
         }},
        {"arquivo aberto",
         [&](TFisNFe& nfe) {
             QFile f(arquivo);
             EXPECT_TRUE(f.open(QIODevice::ReadWrite));
             f.write(lixo);
             EXPECT_TRUE(nfe.GravarStream(f));
             f.close();
             return LeArquivo(arquivo);
         }},
    };
    for (const auto& c : casos) {
        a.nfe.EventoNFe().XmlEnvio.clear();
        const QByteArray gravado = c.grava(a.nfe);
        const QByteArray& pedido = a.nfe.EventoNFe().XmlEnvio;
        EXPECT_EQ(gravado, pedido) << c.nome;
        EXPECT_TRUE(pedido.startsWith("<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                                      "versao=\"1.00\"><idLote>"))
            << c.nome;
        EXPECT_THAT(pedido.toStdString(), HasSubstr("<tpEvento>110111</tpEvento>"));
        EXPECT_EQ(a.nfe.EventoNFe().Evento()[0].InfEvento.id,
                  QStringLiteral("ID110111") + ChaveDaNota(nota) + QStringLiteral("01"));
    }

    // A request already built is written as it stands.
    a.nfe.EventoNFe().XmlEnvio = QByteArrayLiteral("<envEvento/>");
    QBuffer b;
    b.setData(lixo);
    EXPECT_TRUE(a.nfe.GravarStream(b));
    EXPECT_EQ(b.data(), QByteArrayLiteral("<envEvento/>"));
}
