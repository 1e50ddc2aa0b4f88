// The event request writer and the event-sending service: the cancellation
// of an NFC-e against the fake authority, signed event by event, checked
// against the published schemas, and its processed-event document.
#include "EventosTeste.h"
#include "SSLTeste.h"
#include "UFisChaveAcesso.h"
#include "UFisDFeException.h"
#include "UFisNFeWSEvento.h"
#include "UFisNFeWSStatus.h"
#include "UFisNFeWebServices.h"
#include "VelkTeste.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;

namespace {

// The key of the shop's NFC-e, and one of another receipt.
const QString kChave = QStringLiteral("35240511222333000181650010000010011123456780");
const QString kOutraChave = QStringLiteral("35240511222333000181650010000010021123456787");

QString Erro(const std::function<void()>& acao) {
    try {
        acao();
    } catch (const EFisException& e) {
        return e.Mensagem();
    }
    return {};
}

QStringList ArquivosProcEvento(const QString& pasta) {
    QStringList r;
    QDirIterator it(pasta, {QStringLiteral("*-procEventoNFe.xml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        r << it.next();
    return r;
}

ResultadoProcesso Xmllint(const QString& esquema, const QString& arquivo) {
    return Executa(QStringLiteral("xmllint"),
                   {QStringLiteral("--noout"), QStringLiteral("--schema"),
                    QStringLiteral(VELK_SCHEMAS_DIR "/") + esquema, arquivo});
}

// A cancellation of the key above written by a writer of its own.
void PreencheCancelamento(TEventoNFe& lote, int nSeq = 1) {
    lote.idLote = 1;
    lote.Versao = QStringLiteral("1.00");
    lote.TimeZoneConf.ModoDeteccao = tzPCN;
    TInfEvento& evento = lote.Evento().New().InfEvento;
    evento.tpAmb = taHomologacao;
    evento.CNPJ = QStringLiteral("11.222.333/0001-81");
    evento.chNFe = kChave;
    evento.dhEvento = Dias(2024, 5, 2, 9, 30, 15);
    evento.tpEvento = teCancelamento;
    evento.nSeqEvento = nSeq;
    evento.detEvento.nProt = QStringLiteral("135240000000001");
    evento.detEvento.xJust = QStringLiteral("Cancelamento por erro de digitacao");
}

} // namespace

// The batch of the NFC-e manager, as an element tree in one line.
TEST(EventoNFe, LoteDeCancelamento) {
    TEventoNFe lote;
    PreencheCancelamento(lote);
    ASSERT_TRUE(lote.GerarXml());
    EXPECT_EQ(lote.ListaDeAlertas(), QStringList());
    const QString id = QStringLiteral("ID110111") + kChave + QStringLiteral("01");
    EXPECT_EQ(lote.Evento()[0].InfEvento.id, id);
    EXPECT_EQ(id.size(), 54);
    EXPECT_EQ(lote.XmlEnvio,
              (QStringLiteral("<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                              "versao=\"1.00\"><idLote>1</idLote><evento "
                              "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">"
                              "<infEvento Id=\"") +
               id +
               QStringLiteral("\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ>"
                              "<chNFe>") +
               kChave +
               QStringLiteral("</chNFe><dhEvento>2024-05-02T09:30:15-03:00</dhEvento>"
                              "<tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
                              "<verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
                              "<descEvento>Cancelamento</descEvento><nProt>135240000000001"
                              "</nProt><xJust>Cancelamento por erro de digitacao</xJust>"
                              "</detEvento></infEvento></evento></envEvento>"))
                  .toUtf8());
    EXPECT_FALSE(lote.XmlEnvio.contains('\n'));
    EXPECT_EQ(lote.ObterNomeArquivo(teCancelamento), QStringLiteral("1-can-eve.xml"));
    EXPECT_EQ(Erro([&] { lote.ObterNomeArquivo(teEncerramento); }),
              QStringLiteral("Obter nome do arquivo de Evento não Implementado!"));
}

// Accents go out only when an event of the batch describes itself with
// accented texts; the writer keeps them from then on.
TEST(EventoNFe, AcentosPorTipoDeEvento) {
    for (const bool conciliacao : {false, true}) {
        TEventoNFe lote;
        lote.Versao = QStringLiteral("1.00");
        if (conciliacao) {
            TInfEvento& primeiro = lote.Evento().New().InfEvento;
            primeiro.chNFe = kChave;
            primeiro.tpEvento = teCancConcFinanceira;
        }
        PreencheCancelamento(lote);
        lote.Evento()[lote.Evento().Count() - 1].InfEvento.detEvento.xJust =
            QStringLiteral("Devolução da mercadoria");
        lote.GerarXml();
        EXPECT_TRUE(lote.XmlEnvio.contains(conciliacao ? "<xJust>Devolução da mercadoria</xJust>"
                                                       : "<xJust>Devolucao da mercadoria</xJust>"))
            << lote.XmlEnvio.toStdString();
        EXPECT_EQ(lote.Opcoes().RetirarAcentos, !conciliacao);
    }
}

// The identifier and the author's document in their edge cases.
TEST(EventoNFe, IdentificadorEDocumentoDoAutor) {
    struct Caso {
        QString chNFe;
        int nSeq;
        QString cnpj;
        TFisTipoEvento tipo;
        QString sufixo;
        QString autor;
    };
    // Series 920: an individual issuer whose CPF is stored with three zeros.
    const QString chaveCPF = QStringLiteral("35240500012345678909659200000010011123456785");
    const Caso casos[] = {
        {QStringLiteral("NFe") + kChave, 1, QStringLiteral("11222333000181"), teCancelamento,
         QStringLiteral("01"), QStringLiteral("<CNPJ>11222333000181</CNPJ>")},
        {kChave,
         0,
         {},
         teCancelamento,
         QStringLiteral("00"),
         QStringLiteral("<CNPJ>11222333000181</CNPJ>")},
        {kChave,
         7,
         {},
         teCancelamento,
         QStringLiteral("07"),
         QStringLiteral("<CNPJ>11222333000181</CNPJ>")},
        {chaveCPF, 1, QStringLiteral("00012345678909"), teCancelamento, QStringLiteral("01"),
         QStringLiteral("<CPF>12345678909</CPF>")},
        {chaveCPF, 1, QStringLiteral("00012345678909"), teManifDestCiencia, QStringLiteral("01"),
         QStringLiteral("<CNPJ>00012345678909</CNPJ>")},
    };
    for (const Caso& c : casos) {
        TEventoNFe lote;
        lote.Versao = QStringLiteral("1.00");
        TInfEvento& evento = lote.Evento().New().InfEvento;
        evento.chNFe = c.chNFe;
        evento.nSeqEvento = c.nSeq;
        evento.CNPJ = c.cnpj;
        evento.tpEvento = c.tipo;
        lote.GerarXml();
        EXPECT_EQ(evento.id,
                  QStringLiteral("ID") + evento.TipoEvento() + SomenteChave(c.chNFe) + c.sufixo);
        EXPECT_TRUE(lote.XmlEnvio.contains(c.autor.toUtf8())) << lote.XmlEnvio.toStdString();
        EXPECT_TRUE(lote.XmlEnvio.contains("<chNFe>" + c.chNFe.toUtf8() + "</chNFe>"));
    }
}

// 21 events are all written, with one alert; a type without detail writes no
// detEvento.
TEST(EventoNFe, AlertasSemInterromper) {
    TEventoNFe lote;
    lote.Versao = QStringLiteral("1.00");
    for (int i = 0; i < 21; ++i)
        PreencheCancelamento(lote, i + 1);
    lote.Evento()[20].InfEvento.tpEvento = teEncerramento;
    lote.Evento()[20].InfEvento.chNFe = QStringLiteral("123");
    ASSERT_TRUE(lote.GerarXml());
    EXPECT_EQ(lote.XmlEnvio.count("<evento "), 21);
    EXPECT_EQ(lote.XmlEnvio.count("<detEvento "), 20);
    const QStringList& alertas = lote.ListaDeAlertas();
    EXPECT_TRUE(alertas.contains(QStringLiteral(
        "TAG:%TAGNIVEL% ID:#1/evento() - Número de ocorrências maior que o máximo permitido - "
        "Máximo 20.")))
        << alertas.join(u'\n').toStdString();
    EXPECT_TRUE(
        alertas.contains(QStringLiteral("TAG:%TAGNIVEL% ID:HP07/ID() - ID de Evento inválido.")));
    EXPECT_TRUE(alertas.contains(
        QStringLiteral("TAG:%TAGNIVEL% ID:HP12/chNFe() - Chave de NF-e inválida.")));
}

// The cancellation of the NFC-e manager: the protocol comes from the
// authorised note, each event is signed, the batch and the detail are valid,
// and the registered event is saved as its procEventoNFe under the
// identifier's digits.
TEST(EnvEvento, CancelamentoRegistrado) {
    FixaRelogio(kMomentoEventos);
    AmbienteSefaz a;
    a.nfe.Configuracoes().Arquivos().SetSalvarEvento(true);
    a.nfe.Configuracoes().WebServices().TimeZoneConf().ModoDeteccao = tzPCN;
    NotaFiscal& nota = NotaAssinada(a);
    nota.NFe().procNFe.nProt = QStringLiteral("135240000004321");
    const QString chave = ChaveDaNota(nota);
    TInfEvento& evento = EventoCancelamento(a.nfe);

    // The note was signed here, never sent: the authority is told to
    // register the event as it would for a note it holds.
    a.sefaz.define(ServicoSefaz::RecepcaoEvento, CenarioSefaz::Codigo(128, 135));
    ASSERT_TRUE(a.nfe.EnviarEvento(1));

    TNFeEnvEvento& envio = a.nfe.WebServices().EnvEvento();
    EXPECT_EQ(envio.cStat(), 128);
    EXPECT_EQ(envio.xMotivo(), QStringLiteral("Lote de Evento Processado"));
    EXPECT_EQ(a.nfe.EventoNFe().idLote, 1);
    // Completed by the component from the loaded note.
    EXPECT_EQ(evento.nSeqEvento, 1);
    EXPECT_EQ(evento.tpAmb, taHomologacao);
    EXPECT_EQ(evento.CNPJ, QStringLiteral("11222333000181"));
    EXPECT_EQ(evento.chNFe, chave);
    EXPECT_EQ(evento.detEvento.nProt, QStringLiteral("135240000004321"));
    const QString id = QStringLiteral("ID110111") + chave + QStringLiteral("01");
    EXPECT_EQ(evento.id, id);

    const TRetInfEvento& ret = a.nfe.EventoNFe().Evento()[0].RetInfEvento;
    EXPECT_EQ(ret.cStat, 135);
    EXPECT_EQ(ret.xMotivo, QStringLiteral("Evento registrado e vinculado a NF-e"));
    EXPECT_EQ(ret.nProt.size(), 15);
    EXPECT_EQ(DiasParaDataHora(ret.dhRegEvento), kMomentoEventos);
    EXPECT_EQ(envio.EventoRetorno().retEvento[0].RetInfEvento.cStat, 135);

    // What the authority received: one signed event, valid for it.
    const std::vector<RequisicaoSefaz> pedidos = a.sefaz.requisicoes(ServicoSefaz::RecepcaoEvento);
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].erroSchema, QString());
    const QByteArray lote = envio.DadosMsg();
    EXPECT_TRUE(lote.startsWith("<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                                "versao=\"1.00\"><idLote>1</idLote><evento "));
    EXPECT_EQ(lote.count("<Signature "), 1);
    EXPECT_TRUE(lote.contains("<dhEvento>2024-05-02T09:30:15-03:00</dhEvento>"));
    EXPECT_TRUE(lote.contains("<xJust>Cliente desistiu &lt;da compra&gt; &amp; pediu estorno"
                              "</xJust>"));

    // Left for outside tools, who agree.
    const QString pastaSaida = PastaSaidaTeste(QStringLiteral("events"));
    const QString arquivo = GravaSaida(QStringLiteral("events"),
                                       chave + QStringLiteral("-cancelamento-envEvento.xml"), lote);
    const QString ac =
        a.ac.gravaPem(pastaSaida + u'/' + chave + QStringLiteral("-cancelamento-ac.pem"));
    ResultadoProcesso r = Xmlsec1Verifica(arquivo, ac, {QStringLiteral("infEvento")});
    EXPECT_EQ(r.codigo, 0) << r.saida.toStdString();
    r = Xmllint(QStringLiteral("envEventoCancNFe_v1.00.xsd"), arquivo);
    EXPECT_EQ(r.codigo, 0) << r.saida.toStdString();

    // The processed event: the signed event and the authority's result.
    const QString nomeEsperado = id.mid(2) + QStringLiteral("-procEventoNFe.xml");
    const QStringList salvos = ArquivosProcEvento(a.PastaSalvar());
    ASSERT_EQ(salvos.size(), 1);
    EXPECT_EQ(QFileInfo(salvos[0]).fileName(), nomeEsperado);
    EXPECT_EQ(ret.NomeArquivo, salvos[0]);
    const QByteArray proc = LeTexto(salvos[0]);
    EXPECT_EQ(ret.XML, proc);
    EXPECT_TRUE(proc.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><procEventoNFe "
                                "versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
                                "<evento versao=\"1.00\"><infEvento Id=\"" +
                                id.toUtf8() + "\">"));
    EXPECT_TRUE(proc.contains("</Signature></evento><retEvento versao=\"1.00\"><infEvento>"));
    EXPECT_TRUE(proc.contains("<nProt>" + ret.nProt.toUtf8() + "</nProt>"));
    r = Xmlsec1Verifica(salvos[0], ac, {QStringLiteral("infEvento")});
    EXPECT_EQ(r.codigo, 0) << r.saida.toStdString();
    r = Xmllint(QStringLiteral("procEventoCancNFe_v1.00.xsd"), salvos[0]);
    EXPECT_EQ(r.codigo, 0) << r.saida.toStdString();
    GravaSaida(QStringLiteral("events"), nomeEsperado, proc);

    // The request and the answer are saved under the batch number.
    EXPECT_EQ(LeTexto(a.PastaSalvar() + QStringLiteral("1-ped-eve.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + lote);
    EXPECT_EQ(LeTexto(a.PastaSalvar() + QStringLiteral("1-eve.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + envio.RetWS());
}

// An event refused inside a processed batch: the call succeeds, the refusal
// is in the event's result and nothing is saved. A batch not processed makes
// the component raise with the authority's text.
TEST(EnvEvento, EventoRecusadoELoteRecusado) {
    struct Caso {
        CenarioSefaz cenario;
        QString erro;
        int cStatLote;
        int cStatEvento;
    };
    const Caso casos[] = {
        {CenarioSefaz::Codigo(128, 573), {}, 128, 573},
        {CenarioSefaz::Codigo(215), QStringLiteral("Rejeição: Falha no schema XML"), 215, 0},
    };
    for (const Caso& c : casos) {
        AmbienteSefaz a;
        a.nfe.Configuracoes().Arquivos().SetSalvarEvento(true);
        a.sefaz.define(ServicoSefaz::RecepcaoEvento, c.cenario);
        NotaFiscal& nota = NotaAssinada(a);
        nota.NFe().procNFe.nProt = QStringLiteral("135240000004321");
        EventoCancelamento(a.nfe);
        EXPECT_EQ(Erro([&] { EXPECT_TRUE(a.nfe.EnviarEvento(1)); }), c.erro);
        EXPECT_EQ(a.nfe.WebServices().EnvEvento().cStat(), c.cStatLote);
        const TRetInfEvento& ret = a.nfe.EventoNFe().Evento()[0].RetInfEvento;
        EXPECT_EQ(ret.cStat, c.cStatEvento);
        EXPECT_TRUE(ret.XML.isEmpty());
        EXPECT_TRUE(ret.NomeArquivo.isEmpty());
        EXPECT_TRUE(ArquivosProcEvento(a.PastaSalvar()).isEmpty());
    }
}

// Checks of the component and of the service before anything is sent.
TEST(EnvEvento, RecusasAntesDeEnviar) {
    struct Caso {
        std::function<void(AmbienteSefaz&)> prepara;
        QString erro;
    };
    const Caso casos[] = {
        {[](AmbienteSefaz& a) { a.nfe.EventoNFe().Evento().Clear(); },
         QStringLiteral("ERRO: Nenhum Evento adicionado ao Lote")},
        {[](AmbienteSefaz& a) {
             for (int i = 0; i < 21; ++i)
                 a.nfe.EventoNFe().Evento().New();
         },
         QStringLiteral("ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. "
                        "Quantidade atual: 21")},
        {[](AmbienteSefaz& a) {
             NotaAssinada(a);
             EventoCancelamento(a.nfe).chNFe = QStringLiteral("NFe") + kOutraChave;
         },
         QStringLiteral("Não existe NFe com a chave [") + kOutraChave +
             QStringLiteral("] carregada")},
        // A justification shorter than the schema allows fails the detail check.
        {[](AmbienteSefaz& a) {
             NotaAssinada(a).NFe().procNFe.nProt = QStringLiteral("135240000004321");
             EventoCancelamento(a.nfe, QStringLiteral("curta"));
         },
         QStringLiteral("Falha na validação dos dados do Evento: ")},
    };
    for (const Caso& c : casos) {
        AmbienteSefaz a;
        c.prepara(a);
        const QString erro = Erro([&] { a.nfe.EnviarEvento(1); });
        EXPECT_TRUE(erro.startsWith(c.erro)) << erro.toStdString();
        EXPECT_TRUE(a.sefaz.requisicoes(ServicoSefaz::RecepcaoEvento).empty());
    }
}

// A cancellation without a protocol in the note finds it by consulting the key.
TEST(EnvEvento, ProtocoloPelaConsulta) {
    AmbienteSefaz a;
    NotaAssinada(a);
    a.sefaz.enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(100));
    TInfEvento& evento = EventoCancelamento(a.nfe);
    ASSERT_TRUE(a.nfe.EnviarEvento(1));
    ASSERT_EQ(a.sefaz.requisicoes(ServicoSefaz::ConsultaProtocolo).size(), 1u);
    EXPECT_EQ(evento.detEvento.nProt, a.nfe.WebServices().Consulta().Protocolo());
    EXPECT_EQ(evento.detEvento.nProt.size(), 15);
}

// Every event of a batch is checked against the schema of its own type, not
// the last event's: with a folder whose batch schema takes anything, a
// correction letter (whose detail schema takes anything here) followed by a
// cancellation passes, and an event type without a schema stops the call.
TEST(EnvEvento, CadaEventoComSeuEsquema) {
    QTemporaryDir esquemas;
    QDirIterator it(QStringLiteral(VELK_SCHEMAS_DIR), {QStringLiteral("*.xsd")}, QDir::Files);
    while (it.hasNext()) {
        it.next();
        QFile::copy(it.filePath(), esquemas.filePath(it.fileName()));
    }
    const QByteArray livre = QByteArrayLiteral(
        "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
        "targetNamespace=\"http://www.portalfiscal.inf.br/nfe\" elementFormDefault=\"qualified\">"
        "<xs:element name=\"%1\"><xs:complexType><xs:sequence><xs:any minOccurs=\"0\" "
        "maxOccurs=\"unbounded\" processContents=\"skip\"/></xs:sequence><xs:anyAttribute "
        "processContents=\"skip\"/></xs:complexType></xs:element></xs:schema>");
    for (const char* nome : {"envEvento", "detEvento"}) {
        QFile f(esquemas.filePath(nome == QByteArray("envEvento")
                                      ? QStringLiteral("envEvento_v1.00.xsd")
                                      : QStringLiteral("e110110_v1.00.xsd")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(livre).replace("%1", nome));
    }

    for (const bool semEsquema : {false, true}) {
        AmbienteSefaz a;
        a.nfe.Configuracoes().Arquivos().SetPathSchemas(esquemas.path());
        // Types without a detail of their own go to the national environment.
        a.nfe.Configuracoes().WebServices().SetParams(
            a.sefaz.TabelaServicos() +
            QStringList{QStringLiteral("[NFCe_AN_H]"), QStringLiteral("Usar=NFCe_SP_H")});
        a.nfe.EventoNFe().Evento().Clear();
        TInfEvento& carta = a.nfe.EventoNFe().Evento().New().InfEvento;
        carta.chNFe = kChave;
        carta.tpEvento = semEsquema ? teNaoMapeado : teCCe;
        carta.dhEvento = DataHoraParaDias(Agora());
        TInfEvento& cancelamento = a.nfe.EventoNFe().Evento().New().InfEvento;
        cancelamento.chNFe = kChave;
        cancelamento.tpEvento = teCancelamento;
        cancelamento.dhEvento = carta.dhEvento;
        cancelamento.detEvento.nProt = QStringLiteral("135240000004321");
        cancelamento.detEvento.xJust = kJustificativaCancelamento;

        const QString erro = Erro([&] { a.nfe.EnviarEvento(5); });
        if (semEsquema) {
            EXPECT_EQ(erro, QStringLiteral("Falha na validação da Mensagem do Evento: Schema do "
                                           "Evento não foi definido"));
            EXPECT_TRUE(a.sefaz.requisicoes().empty());
        } else {
            // Sent, the letter with its detail: the authority's own schemas
            // take the batch.
            EXPECT_EQ(erro, QString());
            EXPECT_EQ(a.sefaz.requisicoes(ServicoSefaz::RecepcaoEvento).at(0).erroSchema,
                      QString());
            EXPECT_EQ(a.sefaz.requisicoes(ServicoSefaz::RecepcaoEvento).size(), 1u);
            EXPECT_EQ(a.nfe.WebServices().EnvEvento().DadosMsg().count("<Signature "), 2);
        }
    }
}
