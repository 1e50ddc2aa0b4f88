// The reader of consultation answers, which also reads the synchronous answer
// to a submission: status, protocol, cancellation and the registered events.
#include "UFisCampo.h"
#include "UFisRetConsSitNFe.h"

#include <gtest/gtest.h>

using namespace velk;

namespace {

// The 44-digit access key shared by protocol, cancellation, events and header, so each reader can
// be checked against one value.
const QString kChave = QStringLiteral("35240511222333000181650010000010011123456780");

// The prefix p goes before every element name, in opening and closing tags alike: "n:" gives
// <n:protNFe> and an empty p gives plain names. The prefix is not declared here, so the text is
// only valid inside a root made by Resposta with the same p.
QString ProtNFe(const QString& p = {}) {
    return QStringLiteral("<%1protNFe versao=\"4.00\"><%1infProt Id=\"ID135240000000001\">"
                          "<%1tpAmb>2</%1tpAmb><%1verAplic>SP_NFCE</%1verAplic>"
                          "<%1chNFe>%2</%1chNFe><%1dhRecbto>2024-05-01T10:20:31-03:00</%1dhRecbto>"
                          "<%1nProt>135240000000001</%1nProt><%1digVal>ZGlnZXN0ZGFub3Rh</%1digVal>"
                          "<%1cStat>100</%1cStat><%1xMotivo>Autorizado o uso da NF-e</%1xMotivo>"
                          "<%1cMsg>7</%1cMsg><%1xMsg>Mensagem da SEFAZ</%1xMsg>"
                          "</%1infProt></%1protNFe>")
        .arg(p, kChave);
}

// Status, application version, time and protocol number differ from those in ProtNFe, so a value
// taken from the wrong group shows up in the checks.
QString RetCancNFe() {
    return QStringLiteral("<retCancNFe versao=\"4.00\"><infCanc><tpAmb>2</tpAmb>"
                          "<verAplic>SP_CANC</verAplic><cStat>101</cStat>"
                          "<xMotivo>Cancelamento de NF-e homologado</xMotivo><cUF>35</cUF>"
                          "<chNFe>%1</chNFe><dhRecbto>2024-05-01T11:00:05-03:00</dhRecbto>"
                          "<nProt>135240000000002</nProt></infCanc></retCancNFe>")
        .arg(kChave);
}

// The event Id joins the event type, the key and a two-digit sequence, so seq must stay below 10:
// 1 gives "01" in the Id, 1 in nSeqEvento and 135240000000101 as protocol. The accented text in
// xCorrecao also checks that the UTF-8 bytes are decoded properly.
QString ProcEvento(int seq) {
    return QStringLiteral(
               "<procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento "
               "Id=\"ID110110%1%2\"><chNFe>%1</chNFe><tpEvento>110110</tpEvento>"
               "<nSeqEvento>%3</nSeqEvento><detEvento versao=\"1.00\"><xCorrecao>Correção %3"
               "</xCorrecao></detEvento></infEvento></evento><retEvento versao=\"1.00\">"
               "<infEvento><cStat>135</cStat><nProt>13524000000010%3</nProt></infEvento>"
               "</retEvento></procEventoNFe>")
        .arg(kChave, QStringLiteral("0") + QString::number(seq), QString::number(seq));
}

// The header comes first and the groups follow it as given. With an empty p the namespace is the
// default one; otherwise it is bound to the name n, so the only prefix that works here is "n:".
// The groups must be built with that same prefix.
QByteArray Resposta(int cStat, const QString& grupos, const QString& p = {}) {
    return QStringLiteral("<%1retConsSitNFe %2versao=\"4.00\"><%1tpAmb>2</%1tpAmb>"
                          "<%1verAplic>SP_NFCE</%1verAplic><%1cStat>%3</%1cStat>"
                          "<%1xMotivo>Texto %3</%1xMotivo><%1cUF>35</%1cUF>"
                          "<%1dhRecbto>2024-05-01T10:20:32-03:00</%1dhRecbto>"
                          "<%1chNFe>%4</%1chNFe><%1nRec>351000000000123</%1nRec>%5"
                          "</%1retConsSitNFe>")
        .arg(p,
             p.isEmpty() ? QStringLiteral("xmlns=\"http://www.portalfiscal.inf.br/nfe\" ")
                         : QStringLiteral("xmlns:n=\"http://www.portalfiscal.inf.br/nfe\" "),
             QString::number(cStat), kChave, grupos)
        .toUtf8();
}

} // namespace

// A processed synchronous answer (and the same with prefixed elements): the
// header, the protocol and its text exactly as it stood in the answer.
TEST(RetConsSitNFe, Resposta104ComProtocolo100) {
    // Both forms must give the same fields, which shows that the reader does not depend on how the
    // authority writes its element names.
    for (const QString& prefixo : {QString(), QStringLiteral("n:")}) {
        SCOPED_TRACE(prefixo.toStdString());
        TRetConsSitNFe r;
        // The event list does not exist until an answer has been read. Callers must check the
        // pointer before using it; after the reading below it is there even with no events in the
        // answer.
        EXPECT_EQ(r.procEventoNFe(), nullptr);
        r.XmlRetorno = Resposta(104, ProtNFe(prefixo), prefixo);
        ASSERT_TRUE(r.LerXml());
        EXPECT_EQ(r.versao, QStringLiteral("4.00"));
        EXPECT_EQ(r.tpAmb, taHomologacao);
        EXPECT_EQ(r.verAplic, QStringLiteral("SP_NFCE"));
        EXPECT_EQ(r.cStat, 104);
        EXPECT_EQ(r.xMotivo, QStringLiteral("Texto 104"));
        EXPECT_EQ(r.cUF, 35);
        EXPECT_EQ(DiasParaDataHora(r.dhRecbto), QDateTime(QDate(2024, 5, 1), QTime(10, 20, 32)));
        EXPECT_EQ(r.chNfe, kChave);
        EXPECT_EQ(r.nRec, QStringLiteral("351000000000123"));

        const TProcDFe& p = r.protNFe;
        EXPECT_EQ(p.tpAmb, taHomologacao);
        EXPECT_EQ(p.verAplic, QStringLiteral("SP_NFCE"));
        EXPECT_EQ(p.chDFe, kChave);
        // The protocol was received at 10:20:31 and the answer is dated 10:20:32, so the two times
        // can't be swapped unnoticed.
        EXPECT_EQ(DiasParaDataHora(p.dhRecbto), QDateTime(QDate(2024, 5, 1), QTime(10, 20, 31)));
        EXPECT_EQ(p.nProt, QStringLiteral("135240000000001"));
        EXPECT_EQ(p.digVal, QStringLiteral("ZGlnZXN0ZGFub3Rh"));
        EXPECT_EQ(p.cStat, 100);
        EXPECT_EQ(p.xMotivo, QStringLiteral("Autorizado o uso da NF-e"));
        EXPECT_EQ(p.cMsg, 7);
        EXPECT_EQ(p.xMsg, QStringLiteral("Mensagem da SEFAZ"));
        EXPECT_EQ(p.TagGrupo(), QStringLiteral("nfeProc"));
        // The sample's infProt does have an Id attribute, but this reader leaves the field empty,
        // unlike the items of the receipt query.
        EXPECT_TRUE(p.Id.isEmpty());
        // Compared as bytes, with the prefixes still in place: the group is cut out of the answer
        // and not written anew from the fields that were read.
        EXPECT_EQ(r.XMLprotNFe, ProtNFe(prefixo).toUtf8());
        EXPECT_EQ(r.retCancNFe.cStat, 0);
        ASSERT_NE(r.procEventoNFe(), nullptr);
        EXPECT_EQ(r.procEventoNFe()->Count(), 0);
    }
}

// A cancelled document fills protocol and cancellation; an unknown one
// neither; a status outside the list ignores the protocol it carries.
TEST(RetConsSitNFe, ProtocoloECancelamentoPorStatus) {
    // Every case but 217 carries both groups, so false means that a group was there and was
    // ignored because of the status. With 100 and 150 the cancellation is skipped, with 110 both
    // are.
    const struct {
        int cStat;
        bool protocolo;
        bool cancelamento;
    } casos[] = {
        {101, true, true},  {151, true, true},   {155, true, true},   {100, true, false},
        {150, true, false}, {217, false, false}, {110, false, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.cStat);
        TRetConsSitNFe r;
        r.XmlRetorno =
            Resposta(caso.cStat, caso.cStat == 217 ? QString() : ProtNFe() + RetCancNFe());
        ASSERT_TRUE(r.LerXml());
        EXPECT_EQ(r.protNFe.nProt.isEmpty(), !caso.protocolo);
        EXPECT_EQ(r.XMLprotNFe.isEmpty(), !caso.protocolo);
        // The 101 comes from inside the cancellation group and not from the header: it is expected
        // for 151 and 155 as well. Zero means that the group was not read.
        EXPECT_EQ(r.retCancNFe.cStat, caso.cancelamento ? 101 : 0);
        if (caso.cancelamento) {
            EXPECT_EQ(r.retCancNFe.tpAmb, taHomologacao);
            EXPECT_EQ(r.retCancNFe.verAplic, QStringLiteral("SP_CANC"));
            EXPECT_EQ(r.retCancNFe.xMotivo, QStringLiteral("Cancelamento de NF-e homologado"));
            EXPECT_EQ(r.retCancNFe.cUF, 35);
            EXPECT_EQ(r.retCancNFe.chNFE, kChave);
            EXPECT_EQ(DiasParaDataHora(r.retCancNFe.dhRecbto),
                      QDateTime(QDate(2024, 5, 1), QTime(11, 0, 5)));
            EXPECT_EQ(r.retCancNFe.nProt, QStringLiteral("135240000000002"));
        }
    }
}

// The registered events, in document order, each read by the event reader
// with its own text kept; reading again rebuilds the list.
TEST(RetConsSitNFe, EventosDaConsulta) {
    TRetConsSitNFe r;
    r.XmlRetorno = Resposta(100, ProtNFe() + ProcEvento(1) + ProcEvento(2));
    ASSERT_TRUE(r.LerXml());
    // Guards the indexing below and fixes the count before the same object is read again.
    ASSERT_EQ(r.procEventoNFe()->Count(), 2);
    for (int i = 0; i < 2; ++i) {
        const TRetEventoNFe& e = (*r.procEventoNFe())[i].RetEventoNFe;
        // The sequence number follows the position, so events read in reverse order would fail
        // here.
        EXPECT_EQ(e.InfEvento.nSeqEvento, i + 1);
        EXPECT_EQ(e.InfEvento.detEvento.xCorrecao, QStringLiteral("Correção %1").arg(i + 1));
        EXPECT_EQ(e.InfEvento.tpEvento, teCCe);
        ASSERT_EQ(e.retEvento.Count(), 1);
        // This protocol comes from the retEvento part, the authority's reply, while the fields
        // above come from the event that was sent. Both must belong to the same item.
        EXPECT_EQ(e.retEvento[0].RetInfEvento.nProt, QStringLiteral("13524000000010%1").arg(i + 1));
        EXPECT_EQ(e.XML, e.XmlRetorno);
        // The kept text starts at the event's own wrapper, so nothing of the surrounding answer
        // comes with it.
        EXPECT_TRUE(e.XML.startsWith("<procEventoNFe versao=\"1.00\"><evento"));
    }
    // The same reader gets an answer without events. The list is emptied but not destroyed, so the
    // pointer obtained through procEventoNFe() can still be used.
    r.XmlRetorno = Resposta(217, {});
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.procEventoNFe()->Count(), 0);
    // Groups absent from the new answer keep what was read before.
    EXPECT_EQ(r.protNFe.nProt, QStringLiteral("135240000000001"));
}

// Nothing to read, or no XML: false, and what was read before stays.
TEST(RetConsSitNFe, SemRespostaOuXmlInvalido) {
    TRetConsSitNFe r;
    r.XmlRetorno.clear();
    EXPECT_FALSE(r.LerXml());
    EXPECT_EQ(r.cStat, 0);
    EXPECT_EQ(r.procEventoNFe(), nullptr);
    r.XmlRetorno = Resposta(104, ProtNFe());
    ASSERT_TRUE(r.LerXml());
    // The root is never closed. Its 217 comes before the point where the text breaks off, so the
    // 104 kept below shows that no field is overwritten until the whole text has proved to be
    // valid XML.
    r.XmlRetorno = QByteArrayLiteral("<retConsSitNFe><cStat>217</cStat>");
    EXPECT_FALSE(r.LerXml());
    EXPECT_EQ(r.cStat, 104);
    EXPECT_EQ(r.protNFe.cStat, 100);
}
