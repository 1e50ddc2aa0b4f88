// The consultation of a receipt by its key against the fake authority: the
// loaded note made the authorised nfeProc, the cancellation protocol of a
// cancelled receipt, the answers that change nothing, the events of the
// answer saved as files, and the component's Consultar.
#include "EventosTeste.h"
#include "SSLTeste.h"
#include "UFisDFeException.h"
#include "UFisNFeWSStatus.h"
#include "UFisNFeWebServices.h"
#include "UFisProcNFe.h"
#include "VelkTeste.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;

namespace {

const QByteArray kDeclaracao = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

QString Erro(const std::function<void()>& acao) {
    try {
        acao();
    } catch (const EFisException& e) {
        return e.Mensagem();
    }
    return {};
}

// The element `nome` of a text, start tag to end tag.
QByteArray Trecho(const QByteArray& texto, const QByteArray& nome) {
    const qsizetype i = texto.indexOf('<' + nome + (nome == "NFe" ? " " : ""));
    const QByteArray fim = "</" + nome + '>';
    const qsizetype f = texto.indexOf(fim, i);
    return i < 0 || f < 0 ? QByteArray() : texto.mid(i, f + fim.size() - i);
}

QByteArray RespostaConsulta(const QByteArray& corpo) {
    return "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
           "<nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeConsultaProtocolo4\">"
           "<retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">" +
           corpo + "</retConsSitNFe></nfeResultMsg></soap:Body></soap:Envelope>";
}

QStringList Arquivos(const QString& pasta, const QString& filtro) {
    QStringList r;
    QDirIterator it(pasta, {filtro}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        r << it.next();
    r.sort();
    return r;
}

// The receipt authorised through a consultation that the authority answers
// with 100, as the manager does with a stored receipt.
void Autoriza(AmbienteSefaz& a) {
    a.sefaz.enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(100));
    ASSERT_TRUE(a.nfe.Consultar());
}

} // namespace

TEST(Consulta, ChaveDeAcesso) {
    TFisNFe nfe;
    TNFeConsulta& consulta = nfe.WebServices().Consulta();
    const QString chave = QStringLiteral("35240511222333000181650010000010011123456780");
    consulta.SetNFeChave(QStringLiteral("NFe") + chave);
    EXPECT_EQ(consulta.NFeChave(), chave);
    const QString errada = QStringLiteral("35240511222333000181650010000010011123456781");
    EXPECT_EQ(Erro([&] { consulta.SetNFeChave(errada); }),
              QStringLiteral("Chave \"") + errada + QStringLiteral("\" inválida."));
    EXPECT_EQ(consulta.NFeChave(), chave);
}

// An authorised key with its note loaded: the note becomes the nfeProc of its
// signed text and the authority's protocol, valid and still verifiable, and
// is saved under its standard name.
TEST(Consulta, AutorizadaAtualizaANota) {
    FixaRelogio(kMomentoEventos);
    AmbienteSefaz a;
    NotaFiscal& nota = NotaAssinada(a);
    const QByteArray assinado = nota.XMLOriginal();
    const QString chave = ChaveDaNota(nota);

    Autoriza(a);
    const TNFeConsulta& consulta = a.nfe.WebServices().Consulta();
    EXPECT_EQ(consulta.cStat(), 100);
    EXPECT_EQ(consulta.XMotivo(), QStringLiteral("Autorizado o uso da NF-e"));
    EXPECT_EQ(consulta.Msg(), QStringLiteral("Autorizado o uso da NF-e"));
    EXPECT_EQ(consulta.Protocolo().size(), 15);
    EXPECT_EQ(consulta.DhRecbto(), kMomentoEventos);
    EXPECT_EQ(consulta.protNFe().chNFe, chave);

    const QByteArray protocolo = a.sefaz.protocolo(chave);
    ASSERT_FALSE(protocolo.isEmpty());
    const QByteArray esperado = kDeclaracao +
                                "<nfeProc versao=\"4.00\" "
                                "xmlns=\"http://www.portalfiscal.inf.br/nfe\">" +
                                Trecho(assinado, "NFe") + protocolo + "</nfeProc>";
    EXPECT_EQ(nota.XMLOriginal(), esperado);
    EXPECT_EQ(nota.NFe().procNFe.nProt, consulta.Protocolo());
    EXPECT_EQ(nota.cStat(), 100);

    const QString arquivo = nota.CalcularNomeArquivoCompleto();
    EXPECT_EQ(LeTexto(arquivo), esperado);
    ResultadoProcesso r = Executa(QStringLiteral("xmllint"),
                                  {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                   QStringLiteral(VELK_SCHEMAS_DIR "/procNFe_v4.00.xsd"), arquivo});
    EXPECT_EQ(r.codigo, 0) << r.saida.toStdString();
    const QString ac = a.ac.gravaPem(a.pasta.filePath(QStringLiteral("ac.pem")));
    r = Xmlsec1Verifica(arquivo, ac, {QStringLiteral("infNFe")});
    EXPECT_EQ(r.codigo, 0) << r.saida.toStdString();

    EXPECT_EQ(a.log.at(a.log.size() - 1),
              QStringLiteral("Versão Layout: 4.00 \r\nIdentificador: ") + chave +
                  QStringLiteral(" \r\nAmbiente: 2 \r\nVersão Aplicativo: SEFAZ-FALSA-4.00 \r\n"
                                 "Status Código: 100 \r\nStatus Descrição: Autorizado o uso da "
                                 "NF-e \r\nUF: SP \r\nChave Acesso: ") +
                  chave + QStringLiteral(" \r\nRecebimento: 02/05/2024 09:30:15 \r\nProtocolo: ") +
                  consulta.Protocolo() + QStringLiteral(" \r\nDigest Value:  \r\n"));
}

// A key the authority does not know: the consultation and Consultar say
// false, and the loaded note is not touched at all.
TEST(Consulta, NaoEncontradaNaoTocaANota) {
    AmbienteSefaz a;
    NotaFiscal& nota = NotaAssinada(a);
    const QByteArray antes = nota.XMLOriginal();
    const QStringList arquivosAntes = Arquivos(a.PastaSalvar(), QStringLiteral("*"));

    EXPECT_FALSE(a.nfe.Consultar());
    const TNFeConsulta& consulta = a.nfe.WebServices().Consulta();
    EXPECT_EQ(consulta.cStat(), 217);
    EXPECT_EQ(consulta.XMotivo(), QStringLiteral("Rejeição: NF-e não consta na base de dados da "
                                                 "SEFAZ"));
    EXPECT_TRUE(consulta.Protocolo().isEmpty());
    EXPECT_EQ(nota.XMLOriginal(), antes);
    EXPECT_EQ(nota.cStat(), 0);
    EXPECT_TRUE(nota.NFe().procNFe.nProt.isEmpty());
    // Only the request and answer files were added.
    const QStringList depois = Arquivos(a.PastaSalvar(), QStringLiteral("*"));
    EXPECT_EQ(depois.size(), arquivosAntes.size() + 2);
    EXPECT_EQ(Arquivos(a.PastaSalvar(), QStringLiteral("*-sit.xml")).size(), 2);
}

TEST(Consulta, ConsultarDoComponente) {
    AmbienteSefaz a;
    EXPECT_EQ(Erro([&] { a.nfe.Consultar(); }),
              QStringLiteral("ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!"));
    EXPECT_TRUE(a.sefaz.requisicoes().empty());

    // With a key the notes list is emptied first; the result is the service's.
    NotaFiscal& nota = NotaAssinada(a);
    const QString chave = ChaveDaNota(nota);
    a.sefaz.enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(100));
    EXPECT_TRUE(a.nfe.Consultar(chave));
    EXPECT_EQ(a.nfe.NotasFiscais().Count(), 0);
    EXPECT_EQ(a.nfe.WebServices().Consulta().cStat(), 100);
    EXPECT_FALSE(a.nfe.Consultar(QStringLiteral("35240511222333000181650010000010021123456787")));
    EXPECT_EQ(a.nfe.WebServices().Consulta().cStat(), 217);
}

// A cancelled receipt: the protocol and time are the cancellation event's,
// the header's text stays in XMotivo and the event's in Msg. With 101 and
// AtualizarXMLCancelado the note takes the cancelled status while its XML
// keeps the very text that was signed and its authorisation, byte for byte
// as the authority sent it (time offset included); the events of the answer
// are saved, with the document as NFeDFe; a 135 answer carries no
// authorisation protocol, so the note only takes the status.
TEST(Consulta, CanceladaDaOProtocoloDoCancelamento) {
    for (const int cStat : {101, 135}) {
        FixaRelogio(kMomentoEventos);
        AmbienteSefaz a;
        TConfiguracoesNFe& c = a.nfe.Configuracoes();
        c.Geral().SetAtualizarXMLCancelado(true);
        c.Arquivos().SetSalvarEvento(true);
        NotaFiscal& nota = NotaAssinada(a);
        const QByteArray assinado = Trecho(nota.XMLOriginal(), "NFe");
        const QString chave = ChaveDaNota(nota);
        Autoriza(a);
        const QByteArray autorizado = nota.XMLOriginal();
        EventoCancelamento(a.nfe);
        ASSERT_TRUE(a.nfe.EnviarEvento(1));
        const TRetInfEvento cancelamento = a.nfe.EventoNFe().Evento()[0].RetInfEvento;
        ASSERT_EQ(cancelamento.cStat, 135);
        for (const QString& f : Arquivos(a.PastaSalvar(), QStringLiteral("*-procEventoNFe.xml")))
            QFile::remove(f);

        if (cStat == 135)
            a.sefaz.enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(135));
        ASSERT_TRUE(a.nfe.Consultar({}, true)) << cStat;
        const TNFeConsulta& consulta = a.nfe.WebServices().Consulta();
        EXPECT_EQ(consulta.cStat(), cStat);
        EXPECT_EQ(consulta.XMotivo(), SefazFalsa::Motivo(cStat));
        EXPECT_EQ(consulta.Protocolo(), cancelamento.nProt);
        EXPECT_EQ(DataHoraParaDias(consulta.DhRecbto()), cancelamento.dhRegEvento);
        EXPECT_EQ(consulta.Msg(), QStringLiteral("Evento registrado e vinculado a NF-e"));
        ASSERT_EQ(consulta.procEventoNFe().Count(), 1);
        EXPECT_TRUE(nota.Cancelada());
        EXPECT_EQ(nota.cStat(), cStat);

        const QStringList eventos =
            Arquivos(a.PastaSalvar(), QStringLiteral("*-procEventoNFe.xml"));
        const QStringList dfe = Arquivos(a.PastaSalvar(), QStringLiteral("*-NFeDFe.xml"));
        if (cStat == 135) {
            EXPECT_EQ(nota.XMLOriginal(), autorizado);
            EXPECT_TRUE(eventos.isEmpty());
            EXPECT_TRUE(dfe.isEmpty());
            continue;
        }
        const QByteArray xml = nota.XMLOriginal();
        EXPECT_EQ(Trecho(xml, "NFe"), assinado);
        const QByteArray prot = Trecho(xml, "protNFe");
        EXPECT_EQ(prot, Trecho(autorizado, "protNFe"));
        EXPECT_EQ(prot, a.sefaz.protocolo(chave));
        EXPECT_TRUE(prot.contains("<cStat>100</cStat>")) << prot.toStdString();
        EXPECT_FALSE(prot.contains(cancelamento.nProt.toUtf8())) << prot.toStdString();
        EXPECT_TRUE(prot.contains("-03:00</dhRecbto>")) << prot.toStdString();
        // The file the consultation wrote over is that document.
        const QStringList receitas = Arquivos(a.PastaSalvar(), chave + QStringLiteral("-nfe.xml"));
        for (const QString& f : receitas)
            EXPECT_EQ(Trecho(LeTexto(f), "protNFe"), prot) << f.toStdString();

        // The processed event, from the answer, under its identifier's digits,
        // and the receipt with its events.
        ASSERT_EQ(eventos.size(), 1);
        EXPECT_EQ(QFileInfo(eventos[0]).fileName(),
                  QStringLiteral("110111") + chave + QStringLiteral("01-procEventoNFe.xml"));
        ASSERT_EQ(dfe.size(), 1);
        EXPECT_EQ(QFileInfo(dfe[0]).fileName(), chave + QStringLiteral("-NFeDFe.xml"));
        EXPECT_EQ(LeTexto(dfe[0]), consulta.RetNFeDFe());
        EXPECT_TRUE(consulta.RetNFeDFe().startsWith(
            kDeclaracao + "<NFeDFe><procNFe versao=\"4.00\">" + assinado));
    }
}

// The note's model no longer writes the signed text (here a changed field):
// the cancelled note's XML stays the text that was signed with its
// authorisation, never a text the signature does not cover.
TEST(Consulta, XMLCanceladoMantemOTextoAssinado) {
    AmbienteSefaz a;
    a.nfe.Configuracoes().Geral().SetAtualizarXMLCancelado(true);
    NotaFiscal& nota = NotaAssinada(a);
    const QByteArray assinado = Trecho(nota.XMLOriginal(), "NFe");
    Autoriza(a);
    EventoCancelamento(a.nfe);
    ASSERT_TRUE(a.nfe.EnviarEvento(1));
    nota.NFe().Ide.natOp = QStringLiteral("OUTRA NATUREZA");

    ASSERT_TRUE(a.nfe.Consultar());
    const QByteArray xml = nota.XMLOriginal();
    EXPECT_EQ(Trecho(xml, "NFe"), assinado);
    EXPECT_TRUE(nota.Cancelada());
    EXPECT_TRUE(xml.contains("<cStat>100</cStat>"));
    EXPECT_FALSE(
        xml.contains("<nProt>" + a.nfe.WebServices().Consulta().Protocolo().toUtf8() + "</nProt>"));
    EXPECT_EQ(Trecho(xml, "protNFe"), a.sefaz.protocolo(ChaveDaNota(nota)));
    EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao().toStdString();
}

// A digest in the protocol that is not the note's: the consultation raises and
// the note keeps its signed XML.
TEST(Consulta, DigestQueNaoConfere) {
    AmbienteSefaz a;
    NotaFiscal& nota = NotaAssinada(a);
    const QByteArray antes = nota.XMLOriginal();
    const QString chave = ChaveDaNota(nota);
    a.sefaz.define(ServicoSefaz::ConsultaProtocolo,
                   CenarioSefaz::Fixo(RespostaConsulta(
                       "<tpAmb>2</tpAmb><verAplic>X</verAplic><cStat>100</cStat><xMotivo>"
                       "Autorizado o uso da NF-e</xMotivo><cUF>35</cUF><dhRecbto>2024-05-02T09:30:"
                       "15-03:00</dhRecbto><chNFe>" +
                       chave.toUtf8() +
                       "</chNFe><protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>X"
                       "</verAplic><chNFe>" +
                       chave.toUtf8() +
                       "</chNFe><dhRecbto>2024-05-02T09:30:15-03:00</dhRecbto><nProt>"
                       "135240000000001</nProt><digVal>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</digVal>"
                       "<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt>"
                       "</protNFe>")));
    EXPECT_EQ(Erro([&] { a.nfe.Consultar(); }), QStringLiteral("DigestValue do documento ") +
                                                    chave + QStringLiteral(" não confere."));
    EXPECT_EQ(nota.XMLOriginal(), antes);
}

// Events saved from an answer are named by the digits of their identifier
// only, whatever else the answer put there, and stay in the events folder.
TEST(Consulta, EventosDaRespostaComNomeDeDigitos) {
    AmbienteSefaz a;
    a.nfe.Configuracoes().Arquivos().SetSalvarEvento(true);
    const QString chave = QStringLiteral("35240511222333000181650010000010011123456780");
    const auto evento = [&](const QByteArray& id) {
        return "<procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento" + id +
               "><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" +
               chave.toUtf8() +
               "</chNFe><dhEvento>2024-05-02T09:30:15-03:00</dhEvento><tpEvento>110111"
               "</tpEvento><nSeqEvento>1</nSeqEvento></infEvento></evento><retEvento "
               "versao=\"1.00\"><infEvento><cStat>135</cStat><chNFe>" +
               chave.toUtf8() +
               "</chNFe><tpEvento>110111</tpEvento><nProt>135240000000009</nProt>"
               "</infEvento></retEvento></procEventoNFe>";
    };
    a.sefaz.define(
        ServicoSefaz::ConsultaProtocolo,
        CenarioSefaz::Fixo(RespostaConsulta(
            "<tpAmb>2</tpAmb><verAplic>X</verAplic><cStat>101</cStat><xMotivo>Cancelamento de "
            "NF-e homologado</xMotivo><cUF>35</cUF><chNFe>" +
            chave.toUtf8() + "</chNFe>" +
            evento(" Id=\"ID110111/../../fora/" + chave.toUtf8() + "01\"") +
            evento(" Id=\"ID../x\"") + evento(""))));
    FixaRelogio(kMomentoEventos);
    ASSERT_TRUE(a.nfe.Consultar(chave, true));
    EXPECT_EQ(a.nfe.WebServices().Consulta().Protocolo(), QStringLiteral("135240000000009"));

    // Whatever the answer put around them, the names are digits (the clock's
    // for the event without an identifier), in the events folder.
    const QStringList salvos = Arquivos(a.pasta.path(), QStringLiteral("*-procEventoNFe.xml"));
    ASSERT_EQ(salvos.size(), 3) << salvos.join(u' ').toStdString();
    static const QRegularExpression soDigitos(QStringLiteral("^\\d+-procEventoNFe\\.xml$"));
    QStringList nomes;
    for (const QString& s : salvos) {
        EXPECT_EQ(QFileInfo(s).path() + u'/', a.PastaSalvar());
        EXPECT_TRUE(soDigitos.match(QFileInfo(s).fileName()).hasMatch()) << s.toStdString();
        nomes << QFileInfo(s).fileName();
    }
    EXPECT_TRUE(nomes.contains(QStringLiteral("20240502093015-procEventoNFe.xml")));
    EXPECT_TRUE(nomes.contains(QStringLiteral("110111") + chave.left(34) +
                               QStringLiteral("-procEventoNFe.xml")));
}
