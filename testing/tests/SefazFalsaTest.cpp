// The fake tax authority: its answers are valid messages of the published
// schemas, it checks the envelope and the message it gets, follows its
// scripted scenarios and remembers what it authorised.
#include "SefazFalsa.h"
#include "ClienteSefazTeste.h"
#include "NotaRegrasTeste.h"
#include "VelkTeste.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velk::teste;
using testing::HasSubstr;

namespace {

// What xmllint says of the message against the schema; empty when valid.
QString Valida(const QByteArray& mensagem, const QString& esquema) {
    // The destructor deletes the file, so it has to stay in scope until xmllint has ended.
    QTemporaryFile arquivo;
    if (!arquivo.open())
        return QStringLiteral("sem arquivo temporário");
    arquivo.write(mensagem);
    // Another process reads the file by its name, so the bytes must leave Qt's buffer first;
    // without the flush xmllint could see an empty or cut message.
    arquivo.flush();
    QProcess p;
    p.start(QStringLiteral("xmllint"),
            {QStringLiteral("--noout"), QStringLiteral("--schema"), esquema, arquivo.fileName()});
    // This is also false when xmllint could not be started, so a machine without it fails the
    // check instead of passing every message as valid.
    if (!p.waitForFinished(60000))
        return QStringLiteral("xmllint não terminou");
    return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError());
}

// A test below swaps the word STATUS for another to break the schema, so that text must stay in
// this constant.
const QByteArray kConsStatServ = QByteArrayLiteral(
    "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
    "<cUF>35</cUF><xServ>STATUS</xServ></consStatServ>");

// The receipt goes into the XML unescaped, so pass digits only.
QByteArray ConsReci(const QString& recibo) {
    return "<consReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
           "<tpAmb>2</tpAmb><nRec>" +
           recibo.toUtf8() + "</nRec></consReciNFe>";
}

// The sale of the rules' tests with IBS and CBS in each item.
Nota NotaEnvi() {
    // Each call builds the note anew from Venda(). The key constant below and the tests that send
    // this note rely on two calls giving the same key.
    Nota n = Venda();
    for (Item& i : n.itens)
        i.ibscbs = true;
    // Runs after the loop so that the totals are taken from items that already have their ibscbs
    // flag set.
    Totaliza(n);
    return n;
}

// The note is dropped once its batch is built, so callers find the document again through
// kChaveEnvi and not through a Nota.
QByteArray EnviIBSCBS(Cliente& cliente) {
    Nota n = NotaEnvi();
    return Envi(cliente, n);
}

// Works the key out from the note alone, with no client and nothing sent: the 43 characters of
// Chave43() and the check digit that Dv() gives for them, 44 in all. Tests use it to ask for the
// document before and after it is authorised.
const QString kChaveEnvi = [] {
    const Nota n = NotaEnvi();
    return n.Chave43() + QString::number(Dv(n.Chave43()));
}();

} // namespace

// Every service answers, by default, a message valid against its published
// schema, with the usual status; and nothing it received failed its schema.
TEST(SefazFalsa, RespostasPadraoValidasNosEsquemas) {
    // One client serves the whole table, so the fake's memory carries over from one row to the
    // next.
    Cliente cliente;
    struct Caso {
        ServicoSefaz servico;
        QByteArray mensagem;
        QString cStat;
    };
    // The order of rows matters. The consultation of kChaveEnvi gets 100 only because the row
    // before it authorised that document. No batch here was given the receipt asked for, hence
    // 106. The last row shows that an event sent for kChaveEvento does not make that document
    // known: its consultation still gives 217.
    const Caso casos[] = {
        {ServicoSefaz::StatusServico, kConsStatServ, QStringLiteral("107")},
        {ServicoSefaz::Autorizacao, EnviIBSCBS(cliente), QStringLiteral("104")},
        {ServicoSefaz::ConsultaProtocolo, ConsSit(kChaveEnvi), QStringLiteral("100")},
        {ServicoSefaz::RetAutorizacao, ConsReci(QStringLiteral("135240000000099")),
         QStringLiteral("106")},
        {ServicoSefaz::Inutilizacao, kInutNFe, QStringLiteral("102")},
        {ServicoSefaz::RecepcaoEvento, EnvEvento(), QStringLiteral("128")},
        {ServicoSefaz::ConsultaProtocolo, ConsSit(kChaveEvento), QStringLiteral("217")},
    };
    for (const Caso& c : casos) {
        const QByteArray resposta = cliente.Pede(c.servico, c.mensagem);
        SCOPED_TRACE(resposta.toStdString());
        // Read from the whole answer, this is the outermost status: 104 says that the batch was
        // processed and 128 that the event batch was. The status of the document or event itself
        // lies deeper in the answer.
        EXPECT_EQ(Campo(resposta, "cStat"), c.cStat);
        EXPECT_EQ(Valida(resposta, SefazFalsa::EsquemaResposta(c.servico)), QString());
    }
    // The fake records complaints instead of throwing them at the test, so they have to be looked
    // up here; otherwise a faulty request built by the helpers could go unnoticed.
    for (const RequisicaoSefaz& r : cliente.sefaz.requisicoes()) {
        EXPECT_EQ(r.erroEnvelope, QString());
        EXPECT_EQ(r.erroSchema, QString()) << r.elemento.toStdString();
        // Shows that the client's certificate reached the server in the TLS handshake, for each
        // request.
        EXPECT_EQ(r.assuntoCertificado, cliente.certificado.assunto());
    }
    // The table has two consultations, one for each key, and the filter by service must count just
    // those.
    EXPECT_EQ(cliente.sefaz.requisicoes(ServicoSefaz::ConsultaProtocolo).size(), 2u);
}

// A synchronous authorisation gives the document's protocol with the digest of
// its signature, which a consultation of the key gives back.
TEST(SefazFalsa, AutorizaELembraOProtocolo) {
    Cliente cliente;
    // Kept in a variable because its DigestValue is compared with the protocol's digVal, and
    // because the same bytes are sent to a second fake below.
    const QByteArray envi = EnviIBSCBS(cliente);
    const QByteArray resposta = cliente.Pede(ServicoSefaz::Autorizacao, envi);
    const QByteArray prot = cliente.sefaz.protocolo(kChaveEnvi);
    // Has to stop the test: an empty protocol is a substring of any text, so the HasSubstr checks
    // below would pass without proving anything.
    ASSERT_FALSE(prot.isEmpty());
    EXPECT_THAT(resposta.toStdString(), HasSubstr(prot.toStdString()));
    EXPECT_EQ(Campo(prot, "cStat"), QStringLiteral("100"));
    EXPECT_EQ(Campo(prot, "digVal"), Campo(envi, "DigestValue"));
    EXPECT_EQ(Campo(prot, "nProt").size(), 15);
    EXPECT_THAT(cliente.Pede(ServicoSefaz::ConsultaProtocolo, ConsSit(kChaveEnvi)).toStdString(),
                HasSubstr(prot.toStdString()));

    // A rejected document gets no protocol number and is not remembered.
    Cliente outro;
    // The first number is the batch's status and the second the document's. This fake has never
    // seen the key, so the 204 comes from the script and not from a real duplicate.
    outro.sefaz.enfileira(ServicoSefaz::Autorizacao, CenarioSefaz::Codigo(104, 204));
    const QByteArray rejeicao = outro.Pede(ServicoSefaz::Autorizacao, envi);
    // The answer holds two statuses, and cutting at protNFe skips the batch's 104 to reach the
    // document's 204.
    EXPECT_EQ(Campo(rejeicao.mid(rejeicao.indexOf("<protNFe")), "cStat"), QStringLiteral("204"));
    EXPECT_EQ(Campo(rejeicao, "nProt"), QString());
    EXPECT_EQ(Valida(rejeicao, SefazFalsa::EsquemaResposta(ServicoSefaz::Autorizacao)), QString());
    EXPECT_TRUE(outro.sefaz.protocolo(kChaveEnvi).isEmpty());
}

// An asynchronous batch gets a receipt; the receipt query says it is being
// processed as long as scripted, then gives the protocol.
TEST(SefazFalsa, LoteAssincronoEConsultaDoRecibo) {
    Cliente cliente;
    // Status 103 is what makes this batch asynchronous; with nothing queued the same message is
    // answered at once with 104 and the protocol.
    cliente.sefaz.enfileira(ServicoSefaz::Autorizacao, CenarioSefaz::Codigo(103));
    // Queued once, so it covers one receipt query. The second finds the queue empty and gets the
    // default answer, which is the finished batch.
    cliente.sefaz.enfileira(ServicoSefaz::RetAutorizacao, CenarioSefaz::Codigo(105));
    const QByteArray recebido = cliente.Pede(ServicoSefaz::Autorizacao, EnviIBSCBS(cliente));
    EXPECT_EQ(Campo(recebido, "cStat"), QStringLiteral("103"));
    const QString recibo = Campo(recebido, "nRec");
    ASSERT_EQ(recibo.size(), 15);
    // Taking a batch in is not authorising it: until the receipt query delivers the result, the
    // key has no protocol.
    EXPECT_TRUE(cliente.sefaz.protocolo(kChaveEnvi).isEmpty());

    const QByteArray processando = cliente.Pede(ServicoSefaz::RetAutorizacao, ConsReci(recibo));
    EXPECT_EQ(Campo(processando, "cStat"), QStringLiteral("105"));
    EXPECT_FALSE(processando.contains("<protNFe"));
    // The same question as before; only the used-up script makes the answer differ.
    const QByteArray processado = cliente.Pede(ServicoSefaz::RetAutorizacao, ConsReci(recibo));
    EXPECT_EQ(Campo(processado, "cStat"), QStringLiteral("104"));
    EXPECT_THAT(processado.toStdString(),
                HasSubstr(cliente.sefaz.protocolo(kChaveEnvi).toStdString()));
    // The schema is picked by the answer's own root: the first is a retEnviNFe, the two others
    // answer the receipt query and have a schema of their own.
    for (const QByteArray& r : {recebido, processando, processado})
        EXPECT_EQ(Valida(r, SefazFalsa::EsquemaResposta(r.contains("retEnviNFe")
                                                            ? ServicoSefaz::Autorizacao
                                                            : ServicoSefaz::RetAutorizacao)),
                  QString());
}

// A registered cancellation comes back in the consultation of the key, as
// a valid answer with the event as it was sent.
TEST(SefazFalsa, CancelamentoRegistradoVoltaNaConsulta) {
    Cliente cliente;
    Nota n = NotaEnvi();
    // The cancellation must quote the protocol number of the authorisation, so the note is sent
    // first and its number kept.
    const Protocolo autorizacao = Envia(cliente, n);
    ASSERT_EQ(autorizacao.cStat, QStringLiteral("100"));
    const QByteArray evento = Cancelamento(kChaveEnvi, autorizacao.nProt);
    const QByteArray ret = cliente.Pede(ServicoSefaz::RecepcaoEvento, evento);
    // Cut at retEvento to read the event's own status and not that of the event batch around it.
    EXPECT_EQ(Campo(ret.mid(ret.indexOf("<retEvento")), "cStat"), QStringLiteral("135"));
    const QByteArray consulta = cliente.Pede(ServicoSefaz::ConsultaProtocolo, ConsSit(kChaveEnvi));
    EXPECT_EQ(Campo(consulta, "cStat"), QStringLiteral("101"));
    EXPECT_EQ(Campo(consulta, "xMotivo"), QStringLiteral("Cancelamento de NF-e homologado"));
    EXPECT_THAT(consulta.toStdString(),
                HasSubstr(cliente.sefaz.protocolo(kChaveEnvi).toStdString()));
    // Cuts the whole evento element out of the batch. The 9 is the length of its closing tag: with
    // the opening at 100 and the closing at 500, the length is 500 + 9 - 100 = 409, which takes in
    // the closing tag. The space in the search text keeps longer element names from matching.
    const QByteArray eventoEnviado = evento.mid(
        evento.indexOf("<evento "), evento.indexOf("</evento>") + 9 - evento.indexOf("<evento "));
    EXPECT_THAT(consulta.toStdString(), HasSubstr("<procEventoNFe"));
    // Compared as raw text, so an event written out again with other spacing or attribute order
    // would fail here.
    EXPECT_THAT(consulta.toStdString(), HasSubstr(eventoEnviado.toStdString()));
    EXPECT_EQ(Valida(consulta, SefazFalsa::EsquemaResposta(ServicoSefaz::ConsultaProtocolo)),
              QString());
}

// What the authority answers for what it already holds, in the order a shop
// meets it: the same key again, its number under another key, a used or
// voided number, a repeated or groundless cancellation, the consultation of
// each. Every answer is valid against its schema; no protocol number repeats,
// not even one of another fake of the same program.
TEST(SefazFalsa, DuplicidadesComoAAutoridade) {
    Cliente cliente;
    Nota primeira = Venda();
    const Protocolo p1 = Envia(cliente, primeira);
    ASSERT_EQ(p1.cStat, QStringLiteral("100"));
    // Read after the note was sent. The steps below do the same with the other notes: they take
    // chave only when they run, after the step that sent that note.
    const QString chave1 = primeira.chave;
    Nota outraChave = Venda();
    // Changing cNF changes the key but leaves series and number as they were, which is the case
    // that gives 539.
    outraChave.cNF = QStringLiteral("40316929");
    Nota outraSerie = Venda();
    outraSerie.serie = 2;
    Nota inutilizada = Venda();
    // Lies inside the range 1005 to 1007 that a later step voids, so it is refused although nobody
    // ever used it.
    inutilizada.nNF = 1006;
    // Starts with the first sale's number and grows with each step marked Novo. Its last entry is
    // also what the repeated voiding is expected to give back.
    QStringList novos{p1.nProt}; // protocol numbers given, each once

    // The values index the array inicio in the loop below, so both must keep the same order.
    enum Onde { NoProtocolo, NoEvento, NaInutilizacao, NaConsulta };
    struct Passo {
        const char* oque;
        ServicoSefaz servico;
        // A function and not a ready message, because some messages need keys that exist only
        // after earlier steps have run.
        std::function<QByteArray()> mensagem;
        Onde onde;
        QString cStat;
        QString xMotivo;
        // The answer's protocol: none, a new one, or that one.
        enum { Nenhum, Novo, Este } nProt;
        // Called just for Este, and has to be set there: calling an empty std::function throws. It
        // runs after the answer has arrived, so it can refer to numbers given during the loop.
        std::function<QString()> esperado = {};
    };
    // The returned lambda refers to the caller's note, not to a copy, so the key found while
    // building the message is there for later steps. The notes must therefore outlive the table.
    const auto autoriza = [&cliente](Nota& n) {
        return [&cliente, &n] { return Envi(cliente, n); };
    };
    // Each step builds on what the fake remembers from those before, so they cannot be reordered
    // freely. The repeated range expects novos.back(), so no step that gives a new number may come
    // between it and the free range. The 539 must stay at index 1, where it is read again after
    // the loop.
    const Passo passos[] = {
        {"a mesma chave de novo", ServicoSefaz::Autorizacao, autoriza(primeira), NoProtocolo,
         QStringLiteral("204"),
         QStringLiteral("Rejeição: Duplicidade de NF-e [nRec:") + p1.nProt + u']', Passo::Nenhum},
        {"o mesmo número com outra chave", ServicoSefaz::Autorizacao, autoriza(outraChave),
         NoProtocolo, QStringLiteral("539"),
         QStringLiteral("Rejeição: Duplicidade de NF-e com diferença na Chave de Acesso [chNFe:") +
             chave1 + QStringLiteral("][nRec:") + p1.nProt + u']',
         Passo::Nenhum},
        {"o mesmo número em outra série", ServicoSefaz::Autorizacao, autoriza(outraSerie),
         NoProtocolo, QStringLiteral("100"), QStringLiteral("Autorizado o uso da NF-e"),
         Passo::Novo},
        {"faixa com um número autorizado", ServicoSefaz::Inutilizacao,
         [] { return Inutiliza(1000, 1002); }, NaInutilizacao, QStringLiteral("241"),
         QStringLiteral("Rejeição: Um número da faixa já foi utilizado"), Passo::Nenhum},
        // Backwards over a free range: refused, and the range stays free.
        {"faixa invertida", ServicoSefaz::Inutilizacao, [] { return Inutiliza(1007, 1005); },
         NaInutilizacao, QStringLiteral("224"),
         QStringLiteral("Rejeição: A faixa inicial é maior que a faixa final"), Passo::Nenhum},
        {"faixa livre", ServicoSefaz::Inutilizacao, [] { return Inutiliza(1005, 1007); },
         NaInutilizacao, QStringLiteral("102"), QStringLiteral("Inutilização de número homologado"),
         Passo::Novo},
        {"a mesma faixa de novo", ServicoSefaz::Inutilizacao, [] { return Inutiliza(1005, 1007); },
         NaInutilizacao, QStringLiteral("563"),
         QStringLiteral(
             "Rejeição: Já existe pedido de Inutilização com a mesma faixa de inutilização"),
         Passo::Este, [&novos] { return novos.back(); }},
        {"faixa que encontra outra inutilizada", ServicoSefaz::Inutilizacao,
         [] { return Inutiliza(1007, 1009); }, NaInutilizacao, QStringLiteral("256"),
         QStringLiteral("Rejeição: Uma NF-e da faixa já está inutilizada na Base de dados da "
                        "SEFAZ"),
         Passo::Nenhum},
        {"um número inutilizado", ServicoSefaz::Autorizacao, autoriza(inutilizada), NoProtocolo,
         QStringLiteral("206"),
         QStringLiteral("Rejeição: NF-e já está inutilizada na Base de dados da SEFAZ"),
         Passo::Nenhum},
        {"cancela chave nunca autorizada", ServicoSefaz::RecepcaoEvento,
         [&outraChave] {
             // The document with this key was refused with 539, so no protocol number could be the
             // right one for it; the unknown key alone decides the answer.
             return Cancelamento(outraChave.chave, QStringLiteral("135260000000001"));
         },
         NoEvento, QStringLiteral("217"),
         QStringLiteral("Rejeição: NF-e não consta na base de dados da SEFAZ"), Passo::Nenhum},
        {"cancela a autorizada", ServicoSefaz::RecepcaoEvento,
         [&] { return Cancelamento(chave1, p1.nProt); }, NoEvento, QStringLiteral("135"),
         QStringLiteral("Evento registrado e vinculado a NF-e"), Passo::Novo},
        {"cancela de novo", ServicoSefaz::RecepcaoEvento,
         [&] { return Cancelamento(chave1, p1.nProt); }, NoEvento, QStringLiteral("573"),
         QStringLiteral("Rejeição: Duplicidade de Evento"), Passo::Nenhum},
        {"cancela de novo noutra sequência", ServicoSefaz::RecepcaoEvento,
         [&] { return Cancelamento(chave1, p1.nProt, 2); }, NoEvento, QStringLiteral("573"),
         QStringLiteral("Rejeição: Duplicidade de Evento"), Passo::Nenhum},
        {"consulta a cancelada", ServicoSefaz::ConsultaProtocolo, [&] { return ConsSit(chave1); },
         NaConsulta, QStringLiteral("101"), QStringLiteral("Cancelamento de NF-e homologado"),
         Passo::Este, [&] { return p1.nProt; }},
        {"consulta a autorizada", ServicoSefaz::ConsultaProtocolo,
         [&] { return ConsSit(outraSerie.chave); }, NaConsulta, QStringLiteral("100"),
         QStringLiteral("Autorizado o uso da NF-e"), Passo::Este,
         [&] { return Campo(cliente.sefaz.protocolo(outraSerie.chave), "nProt"); }},
        {"consulta a chave recusada", ServicoSefaz::ConsultaProtocolo,
         [&] { return ConsSit(outraChave.chave); }, NaConsulta, QStringLiteral("217"),
         QStringLiteral("Rejeição: NF-e não consta na base de dados da SEFAZ"), Passo::Nenhum},
        {"consulta o número inutilizado", ServicoSefaz::ConsultaProtocolo,
         [&] { return ConsSit(inutilizada.chave); }, NaConsulta, QStringLiteral("217"),
         QStringLiteral("Rejeição: NF-e não consta na base de dados da SEFAZ"), Passo::Nenhum},
    };
    for (const Passo& p : passos) {
        SCOPED_TRACE(p.oque);
        // The message is built here, not when the table was filled.
        const QByteArray resposta = cliente.Pede(p.servico, p.mensagem());
        EXPECT_EQ(Valida(resposta, SefazFalsa::EsquemaResposta(p.servico)), QString());
        const char* inicio[] = {"<protNFe", "<retEvento", "<infInut", "<retConsSitNFe"};
        // Starts at the element that holds the result, so a batch's status is not taken for the
        // document's. For a consultation that is the whole answer, where the authorisation's
        // protocol comes before the event's: a cancelled sale still gives p1.nProt first.
        const QByteArray item = resposta.mid(resposta.indexOf(inicio[p.onde]));
        EXPECT_EQ(Campo(item, "cStat"), p.cStat) << resposta.toStdString();
        EXPECT_EQ(Campo(item, "xMotivo"), p.xMotivo);
        const QString nProt = Campo(item, "nProt");
        // The member p.nProt says which kind of number to expect; the local nProt is the one
        // received.
        if (p.nProt == Passo::Nenhum) {
            EXPECT_EQ(nProt, QString());
        } else if (p.nProt == Passo::Este) {
            EXPECT_EQ(nProt, p.esperado());
        }
        if (p.nProt == Passo::Novo) {
            EXPECT_EQ(nProt.size(), 15);
            EXPECT_FALSE(novos.contains(nProt)) << nProt.toStdString();
            // Added only after the check, or the number would find itself in the list.
            novos << nProt;
        }
        if (p.onde == NaConsulta && p.cStat == u"101") {
            EXPECT_THAT(resposta.toStdString(), HasSubstr("<procEventoNFe"));
        }
    }

    // The issuer reads the other key and its protocol at fixed places of the
    // reason of a 539: 7 and 58 characters after its first "[".
    const QString motivo539 = passos[1].xMotivo;
    // The places follow from the text: "[chNFe:" has 7 characters, the key 44, and "][nRec:" 7
    // more, so the protocol starts at 7 + 44 + 7 = 58. The loop has already compared this expected
    // text with the real answer, so checking it here is enough.
    const qsizetype colchete = motivo539.indexOf(u'[');
    EXPECT_EQ(motivo539.mid(colchete + 7, 44), chave1);
    EXPECT_EQ(motivo539.mid(colchete + 58, 15), p1.nProt);

    // A scripted status prevails: the test that wants the key authorised again gets it.
    cliente.sefaz.enfileira(ServicoSefaz::Autorizacao, CenarioSefaz::Codigo(104, 100));
    const Protocolo roteirizado = Envia(cliente, primeira);
    EXPECT_EQ(roteirizado.cStat, QStringLiteral("100"));
    EXPECT_FALSE(novos.contains(roteirizado.nProt));
    novos << roteirizado.nProt;

    // Another fake of the same program counts on from the same counter.
    Cliente outro;
    // The same sale is no duplicate here: documents are remembered by each fake on its own, and
    // only the protocol counter is shared.
    Nota n = Venda();
    const Protocolo deOutro = Envia(outro, n);
    EXPECT_EQ(deOutro.cStat, QStringLiteral("100"));
    EXPECT_FALSE(novos.contains(deOutro.nProt)) << deOutro.nProt.toStdString();
}

// A message that fails its schema is answered 215 and recorded with the
// schema's complaint.
TEST(SefazFalsa, MensagemForaDoEsquema) {
    Cliente cliente;
    QByteArray invalida = kConsStatServ;
    // The XML stays well formed and only the value of xServ becomes one the schema does not allow,
    // so the complaint must name that element.
    invalida.replace("STATUS", "ESTADO");
    // Pede suits this case because the refusal is an ordinary service message, unlike the SOAP
    // fault that a bad envelope gets.
    const QByteArray resposta = cliente.Pede(ServicoSefaz::StatusServico, invalida);
    EXPECT_EQ(Campo(resposta, "cStat"), QStringLiteral("215"));
    EXPECT_EQ(Campo(resposta, "xMotivo"), QStringLiteral("Rejeição: Falha no schema XML"));
    // Must stop the test when nothing was recorded, since front() of an empty container is
    // undefined.
    ASSERT_EQ(cliente.sefaz.requisicoes().size(), 1u);
    EXPECT_THAT(cliente.sefaz.requisicoes().front().erroSchema.toStdString(), HasSubstr("xServ"));
}

// A request that is not a proper SOAP 1.2 envelope of the service gets a SOAP
// fault with status 500, and the complaint is recorded.
TEST(SefazFalsa, EnvelopeErrado) {
    Cliente cliente;
    // A correct envelope from which the cases are derived, so that each of the first three has one
    // thing wrong.
    const QByteArray certo = cliente.Envelope(ServicoSefaz::StatusServico, kConsStatServ);
    struct Caso {
        QByteArray envelope;
        QByteArray tipo;
        const char* erro;
    };
    QByteArray soap11 = certo;
    soap11.replace("http://www.w3.org/2003/05/soap-envelope",
                   "http://schemas.xmlsoap.org/soap/envelope/");
    QByteArray outroServico = certo;
    // The body now names another service while the request still goes to the status address; the
    // fake has to compare the two.
    outroServico.replace("wsdl/NFeStatusServico4", "wsdl/NFeAutorizacao4");
    // The first case changes nothing but the content type. The last is cut off in its opening tag,
    // and its complaint has no expected wording: an empty text matches anything, so there the
    // check that the complaint is not empty does the work.
    const Caso casos[] = {
        {certo, "text/xml; charset=utf-8", "Content-Type não é de SOAP 1.2"},
        {soap11, "application/soap+xml", "raiz não é o Envelope de SOAP 1.2"},
        {outroServico, "application/soap+xml", "Body sem nfeDadosMsg de NFeStatusServico4"},
        {"<soap12:Envelope", "application/soap+xml", ""},
    };
    for (const Caso& c : casos) {
        // Posta gives the raw HTTP answer, needed here for the status and the fault's text.
        const Resposta r = cliente.Posta(ServicoSefaz::StatusServico, c.envelope, c.tipo);
        EXPECT_EQ(r.status, 500);
        EXPECT_THAT(r.corpo.toStdString(), HasSubstr("<soap:Value>soap:Sender</soap:Value>"));
        EXPECT_THAT(cliente.sefaz.requisicoes().back().erroEnvelope.toStdString(),
                    HasSubstr(c.erro));
        EXPECT_FALSE(cliente.sefaz.requisicoes().back().erroEnvelope.isEmpty());
    }
}

// Scripted answers: queued ones first, once each, then the defined one.
TEST(SefazFalsa, CenariosEmOrdem) {
    Cliente cliente;
    // Defined before anything is queued, yet used last: the queue goes first whatever the order of
    // these calls.
    cliente.sefaz.define(ServicoSefaz::StatusServico, CenarioSefaz::Codigo(108));
    cliente.sefaz.enfileira(ServicoSefaz::StatusServico, CenarioSefaz::Codigo(109));
    cliente.sefaz.enfileira(ServicoSefaz::StatusServico, CenarioSefaz::Http(503));
    cliente.sefaz.enfileira(ServicoSefaz::StatusServico, CenarioSefaz::Fixo("<fixo/>"));
    const QByteArray envelope = cliente.Envelope(ServicoSefaz::StatusServico, kConsStatServ);

    // The text belongs to 109, the first in the queue, and not to the defined 108.
    EXPECT_EQ(Campo(cliente.Pede(ServicoSefaz::StatusServico, kConsStatServ), "xMotivo"),
              QStringLiteral("Serviço Paralisado sem Previsão"));
    EXPECT_EQ(cliente.Posta(ServicoSefaz::StatusServico, envelope).status, 503);
    // A fixed answer is the whole HTTP body, with no SOAP envelope around it, so it is compared as
    // received.
    EXPECT_EQ(cliente.Posta(ServicoSefaz::StatusServico, envelope).corpo, QByteArray("<fixo/>"));
    // Asked twice to show that the defined answer, unlike a queued one, is not used up.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Campo(cliente.Pede(ServicoSefaz::StatusServico, kConsStatServ), "cStat"),
                  QStringLiteral("108"));
    // Three queued answers and two defined ones: the requests answered with a bare 503 or a fixed
    // body are recorded too.
    EXPECT_EQ(cliente.sefaz.requisicoes(ServicoSefaz::StatusServico).size(), 5u);
}
