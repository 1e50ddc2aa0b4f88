// The tax-reform groups of the reader: codes read strictly, values with all
// their decimals, competence months, collections filled once; and a published
// document read and its groups written again byte for byte.
#include "ConsultaXPath.h"
#include "NFeDocumentosTeste.h"
#include "UFisException.h"
#include "UNFeXmlReader.h"
#include "VelkTeste.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;

namespace {

// Checks the reader mainly on text the writer produced: TextoNFe fills and writes a base NF-e,
// Substitui swaps a fragment for another, and Le or FalhaAoLer reads the result, the first
// expecting success and the second collecting the exception's message. The last tests work on a
// published batch instead, comparing the model with XPath answers from the file and its groups
// with the writer's output. An ASSERT inside Le leaves only Le, so after a failed reading the
// caller carries on with whatever the model holds.
void Le(const QString& xml, TNFe& nfe) {
    TNFeXmlReader leitor(&nfe);
    leitor.SetArquivo(xml.toUtf8());
    ASSERT_TRUE(leitor.LerXml());
}

// An NF-e whose one item carries IBSCBS with the given situation.
QString TextoNFe(const std::function<void(TNFe&)>& prepara) {
    TNFe nfe = NFeBase();
    TIBSCBS& g = nfe.Det[0].Imposto.IBSCBS;
    g.CST = cst000;
    g.cClassTrib = QStringLiteral("000001");
    // Runs after the defaults, so a case may replace the situation as well as add groups; the
    // competence test turns 000 into 811 this way.
    prepara(nfe);
    return Escreve(nfe).xml;
}

QString TextoNFe() {
    return TextoNFe([](TNFe&) {});
}

const TIBSCBS& IBSCBSLido(const TNFe& n) {
    return n.Det[0].Imposto.IBSCBS;
}

// The message of what reading `xml` raised; empty when it read.
template <typename Excecao> QString FalhaAoLer(const QString& xml) {
    TNFe nfe;
    TNFeXmlReader leitor(&nfe);
    leitor.SetArquivo(xml.toUtf8());
    // Only the named type is caught. An exception of another type leaves the function and fails
    // the test, so callers also check which kind of error was raised.
    try {
        leitor.LerXml();
    } catch (const Excecao& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Works on its own copy and replaces every occurrence, so a fragment that appears more than once
// needs some neighbouring text to single it out. The check on de stops a test from going on
// unnoticed with unaltered XML.
QString Substitui(QString xml, const QString& de, const QString& para) {
    EXPECT_TRUE(xml.contains(de)) << de.toStdString();
    return xml.replace(de, para);
}

} // namespace

TEST(NFeXmlReaderIBSCBS, SituacaoLidaPelaTabela) {
    const QString xml = TextoNFe();
    TNFe comCST;
    Le(xml, comCST);
    EXPECT_EQ(IBSCBSLido(comCST).CST, cst000);
    EXPECT_EQ(IBSCBSLido(comCST).cClassTrib, QStringLiteral("000001"));

    TNFe semCST;
    // A missing CST is tolerated and gives cstNenhum, and the rest of the group is still read. A
    // CST that is present but not in the table raises instead.
    Le(Substitui(xml, "<CST>000</CST>", ""), semCST);
    EXPECT_EQ(IBSCBSLido(semCST).CST, cstNenhum);
    EXPECT_EQ(IBSCBSLido(semCST).cClassTrib, QStringLiteral("000001"));

    EXPECT_EQ(FalhaAoLer<EFisException>(Substitui(xml, "<CST>000</CST>", "<CST>999</CST>")),
              QStringLiteral("Valor string inválido para TCSTIBSCBS: 999"));
}

// Every strict code of these groups refuses a code outside its table with the
// converter's text.
TEST(NFeXmlReaderIBSCBS, CodigosForaDaTabelaRecusados) {
    // prepara must fill enough for the writer to emit the fragment in de; para is the same place
    // with a code the table lacks.
    struct Caso {
        std::function<void(TNFe&)> prepara;
        const char* de;
        const char* para;
        const char* mensagem;
    };
    // The match is exact: CSTReg 20 is refused, not completed to three digits. In the last case
    // the element is removed altogether, and the message ends with nothing after the colon because
    // an absent code is converted as empty text.
    const Caso casos[] = {
        {[](TNFe& n) {
             n.Det[0].Imposto.IBSCBS.gIBSCBS.gTribRegular.CSTReg = cst200;
             n.Det[0].Imposto.IBSCBS.gIBSCBS.gTribRegular.cClassTribReg = "200001";
         },
         "<CSTReg>200</CSTReg>", "<CSTReg>20</CSTReg>",
         "Valor string inválido para TCSTIBSCBS: 20"},
        {[](TNFe& n) { n.Det[0].Imposto.IBSCBS.gCredPresOper.cCredPres = cp13; },
         "<cCredPres>13</cCredPres>", "<cCredPres>14</cCredPres>",
         "Valor string inválido para TcCredPres: 14"},
        {[](TNFe& n) {
             n.Det[0].Imposto.IBSCBS.gCredPresIBSZFM = {Dias(2026, 3, 1), tcpBensCapital, 1};
         },
         "<tpCredPresIBSZFM>2</tpCredPresIBSZFM>", "<tpCredPresIBSZFM>5</tpCredPresIBSZFM>",
         "Valor string inválido para TTpCredPresIBSZFM: 5"},
        {[](TNFe& n) {
             n.Ide.gCompraGov.tpEnteGov = tcgUniao;
             n.Ide.gCompraGov.tpOperGov = togFornecimento;
         },
         "<tpEnteGov>1</tpEnteGov>", "<tpEnteGov>7</tpEnteGov>",
         "Valor string inválido para TtpEnteGov: 7"},
        {[](TNFe& n) {
             n.Ide.gCompraGov.tpEnteGov = tcgUniao;
             n.Ide.gCompraGov.tpOperGov = togFornecimento;
         },
         "<tpOperGov>1</tpOperGov>", "<tpOperGov>0</tpOperGov>",
         "Valor string inválido para TtpOperGov: 0"},
        {[](TNFe& n) {
             n.Det[0].Imposto.IBSCBS.gIBSCBS.gCBS.gALCZFMCBS = {tpALCZFMCBSOpInd, {}, 1, 1};
         },
         "<gALCZFMCBS><tpALCZFMCBS>2</tpALCZFMCBS>", "<gALCZFMCBS>",
         "Valor string inválido para TtpALCZFMCBS: "},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.mensagem);
        const QString xml = TextoNFe(caso.prepara);
        TNFe aceito;
        Le(xml, aceito); // the code in its table reads
        EXPECT_EQ(FalhaAoLer<EFisException>(Substitui(xml, caso.de, caso.para)),
                  QString::fromUtf8(caso.mensagem));
    }
}

TEST(NFeXmlReaderIBSCBS, ValoresComTodasAsCasas) {
    // The text is edited because the writer would round these values to two and four decimals. The
    // pattern includes the gIBSUF tag that follows, so that a vBC of another tax is not the one
    // changed.
    const QString xml =
        Substitui(TextoNFe(), "<vBC>0.00</vBC><gIBSUF>", "<vBC>100.123456</vBC><gIBSUF>");
    TNFe nfe;
    Le(Substitui(xml, "<pCBS>0.0000</pCBS>", "<pCBS>0.12345</pCBS>"), nfe);
    EXPECT_DOUBLE_EQ(IBSCBSLido(nfe).gIBSCBS.vBC, 100.123456);
    EXPECT_DOUBLE_EQ(IBSCBSLido(nfe).gIBSCBS.gCBS.pCBS, 0.12345);
}

TEST(NFeXmlReaderIBSCBS, CompetenciaPrimeiroDiaDoMes) {
    const QString xml = TextoNFe([](TNFe& n) {
        TIBSCBS& g = n.Det[0].Imposto.IBSCBS;
        g.CST = cst811;
        // The 17th is lost in writing, as competApur holds only year and month, and the reader
        // returns the first day of that month.
        g.gAjusteCompet = {Dias(2026, 3, 17), 1, 2};
        n.Det[0].Imposto.IBSCBS.gCredPresIBSZFM = {Dias(2026, 3, 1), tcpBensCapital, 1};
    });
    ASSERT_TRUE(xml.contains("<competApur>2026-03</competApur>"));
    TNFe marco;
    Le(xml, marco);
    EXPECT_EQ(IBSCBSLido(marco).gAjusteCompet.competApur, Dias(2026, 3, 1));
    EXPECT_EQ(IBSCBSLido(marco).gCredPresIBSZFM.competApur, Dias(2026, 3, 1));

    TNFe dezembro;
    // Both groups carry the month, so a plain replacement on a copy changes the two of them
    // together.
    Le(QString(xml).replace("<competApur>2026-03</competApur>", "<competApur>2026-12</competApur>"),
       dezembro);
    EXPECT_EQ(IBSCBSLido(dezembro).gAjusteCompet.competApur, Dias(2026, 12, 1));

    // Here the month is taken out of gAjusteCompet alone, with its opening tag in the pattern; the
    // other group keeps its own. Unlike a missing CST, a missing month raises.
    EXPECT_FALSE(
        FalhaAoLer<EConvertError>(
            Substitui(xml, "<gAjusteCompet><competApur>2026-03</competApur>", "<gAjusteCompet>"))
            .isEmpty());
    // Month 13 has the right shape but is no date, and is refused with the same exception type.
    EXPECT_FALSE(FalhaAoLer<EConvertError>(
                     QString(xml).replace("2026-03</competApur>", "2026-13</competApur>"))
                     .isEmpty());
}

// A total without gMono leaves the single-phase totals the model held.
TEST(NFeXmlReaderIBSCBS, TotalSemMonofasicoNaoMexe) {
    // The 2.5 shows later that the total was read, so the untouched gMono is not merely the result
    // of a skipped group.
    const QString xml = TextoNFe([](TNFe& n) { n.Total.IBSCBSTot.gIBS.vIBS = 2.5; });
    // The test has meaning only if the writer left the group out.
    ASSERT_FALSE(xml.contains("<gMono>"));
    TNFe nfe;
    // Values other than zero, and different from each other, so that a reset or a swap would be
    // noticed.
    nfe.Total.IBSCBSTot.gMono.vIBSMono = 7;
    nfe.Total.IBSCBSTot.gMono.vCBSMonoRet = 8;
    Le(xml, nfe);
    EXPECT_DOUBLE_EQ(nfe.Total.IBSCBSTot.gIBS.vIBS, 2.5);
    EXPECT_DOUBLE_EQ(nfe.Total.IBSCBSTot.gMono.vIBSMono, 7);
    EXPECT_DOUBLE_EQ(nfe.Total.IBSCBSTot.gMono.vCBSMonoRet, 8);
}

// Three distinct keys, so that a change of order or a repeated entry shows in the comparison.
const QStringList kChaves = {
    QStringLiteral("35260106916714000120550010000012451440396743"),
    QStringLiteral("35260111222333000181550010000000011000000019"),
    QStringLiteral("35260111222333000181550010000000021000000024"),
};

TEST(NFeXmlReaderIBSCBS, ReferenciasEmOrdemEUmaVezSo) {
    const QString xml = TextoNFe([](TNFe& n) {
        n.Ide.gCompraGov.tpEnteGov = tcgMunicipios;
        n.Ide.gCompraGov.tpOperGov = togFornecimento;
        n.Ide.gCompraGov.pRedutor = 10;
        for (const QString& chave : kChaves) {
            n.Ide.gCompraGov.refDFeAnt.New().refDFEChave = chave;
            n.Ide.gPagAntecipado.refNFe.New().refDFEChave = chave;
        }
    });
    TNFe nfe;
    Le(xml, nfe);
    // If the reader added to the collections without emptying them first, each would now hold six
    // keys instead of three.
    Le(xml, nfe); // a second reading into the same model
    const TIde& ide = nfe.Ide;
    EXPECT_EQ(ide.gCompraGov.tpEnteGov, tcgMunicipios);
    EXPECT_DOUBLE_EQ(ide.gCompraGov.pRedutor, 10);
    // A fatal check, since the loop below indexes three entries.
    ASSERT_EQ(ide.gCompraGov.refDFeAnt.Count(), 3);
    ASSERT_EQ(ide.gPagAntecipado.refNFe.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ide.gCompraGov.refDFeAnt[i].refDFEChave, kChaves[i]);
        EXPECT_EQ(ide.gPagAntecipado.refNFe[i].refDFEChave, kChaves[i]);
    }
    TNFe umaVez;
    Le(xml, umaVez);
    // Covers the whole model, not just the two collections: reading twice must leave the same
    // state as reading once.
    EXPECT_TRUE(nfe == umaVez);
    EXPECT_EQ(Escreve(nfe).xml.toStdString(), xml.toStdString());
}

// --------------------------------------------------------- published document

namespace {

QByteArray Publicado() {
    QFile f(PastaDados() + QStringLiteral("/envinfe-ibscbs-assinado.xml"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// The NFe element of the batch, start tag to end tag, as the file has it.
QByteArray RecorteNFe(const QByteArray& envio) {
    // The space after the name requires a tag with attributes and keeps out longer names that
    // begin with NFe.
    const qsizetype inicio = envio.indexOf("<NFe ");
    const qsizetype fim = envio.indexOf("</NFe>");
    EXPECT_GT(inicio, 0);
    EXPECT_GT(fim, inicio);
    // The 6 is the length of the closing tag. With inicio 100 and fim 500 the cut takes 406 bytes,
    // from 100 to 505, ending on its last character.
    return envio.mid(inicio, fim + 6 - inicio);
}

} // namespace

TEST(NFeXmlReaderIBSCBS, LoteInteiroNaoEDocumento) {
    // The reader does not look for a note inside a batch, which is why the next test cuts out the
    // NFe element first.
    EXPECT_EQ(FalhaAoLer<EFisException>(QString::fromUtf8(Publicado())),
              QStringLiteral("Arquivo xml incorreto."));
}

TEST(NFeXmlReaderIBSCBS, DocumentoPublicadoConfereEReescreve) {
    const QByteArray envio = Publicado();
    const QByteArray nfeTexto = RecorteNFe(envio);
    // The queries run on the whole batch while the model comes from the cut piece; the paths start
    // at NFe, wherever it lies.
    const ConsultaXPath arquivo(envio);
    ASSERT_TRUE(arquivo.valido());

    TNFe nfe;
    TNFeXmlReader leitor(&nfe);
    leitor.SetArquivo(nfeTexto);
    ASSERT_TRUE(leitor.LerXml());

    const char* const g = "//n:NFe/n:infNFe/n:det[1]/n:imposto/n:IBSCBS";
    const TIBSCBS& lido = nfe.Det[0].Imposto.IBSCBS;
    EXPECT_EQ(CSTIBSCBSParaCodigo(lido.CST), arquivo.texto(QByteArray(g) + "/n:CST"));
    EXPECT_EQ(lido.CST, cst000);
    EXPECT_EQ(lido.cClassTrib, arquivo.texto(QByteArray(g) + "/n:cClassTrib"));
    EXPECT_EQ(lido.cClassTrib, QStringLiteral("000001"));
    // Each figure is checked twice, against the file and against a fixed number, so that a path
    // that finds nothing cannot agree with a field that was never read.
    const struct {
        const char* caminho;
        double lido;
        double esperado;
    } valores[] = {
        {"/n:gIBSCBS/n:vBC", lido.gIBSCBS.vBC, 84.79},
        {"/n:gIBSCBS/n:gIBSUF/n:pIBSUF", lido.gIBSCBS.gIBSUF.pIBSUF, 0.1},
        {"/n:gIBSCBS/n:gIBSUF/n:vIBSUF", lido.gIBSCBS.gIBSUF.vIBSUF, 0.08},
        {"/n:gIBSCBS/n:vIBS", lido.gIBSCBS.vIBS, 0.08},
        {"/n:gIBSCBS/n:gCBS/n:pCBS", lido.gIBSCBS.gCBS.pCBS, 0.9},
        {"/n:gIBSCBS/n:gCBS/n:vCBS", lido.gIBSCBS.gCBS.vCBS, 0.76},
    };
    for (const auto& v : valores) {
        SCOPED_TRACE(v.caminho);
        EXPECT_DOUBLE_EQ(v.lido, arquivo.numero(QByteArray(g) + v.caminho));
        EXPECT_DOUBLE_EQ(v.lido, v.esperado);
    }
    EXPECT_DOUBLE_EQ(nfe.Total.IBSCBSTot.vBCIBSCBS,
                     arquivo.numero("//n:NFe/n:infNFe/n:total/n:IBSCBSTot/n:vBCIBSCBS"));
    EXPECT_DOUBLE_EQ(nfe.Total.IBSCBSTot.vBCIBSCBS, 84.79);
    EXPECT_DOUBLE_EQ(nfe.Total.vNFTot, arquivo.numero("//n:NFe/n:infNFe/n:total/n:vNFTot"));
    EXPECT_DOUBLE_EQ(nfe.Total.vNFTot, 103.84);

    // Our groups from that model are the file's, byte for byte.
    const Escrita e = Escreve(nfe, [](TNFeXmlWriter& w) { w.Opcoes().RetirarAcentos = false; });
    const QString original = QString::fromUtf8(nfeTexto);
    for (const char* grupo : {"IBSCBS", "IBSCBSTot"}) {
        SCOPED_TRACE(grupo);
        const QString doArquivo = Elemento(original, QString::fromLatin1(grupo));
        // Without this, two empty strings would compare as equal and the check would pass on
        // nothing.
        ASSERT_FALSE(doArquivo.isEmpty());
        EXPECT_EQ(Elemento(e.xml, QString::fromLatin1(grupo)).toStdString(),
                  doArquivo.toStdString());
    }
    // The comparison above covers two groups only; validation takes in the whole rewritten
    // document.
    const QString arquivoEscrito = GravaDocumento(e.xml, QStringLiteral("reforma-publicado"));
    EXPECT_EQ(ValidaContraEsquema(arquivoEscrito, EsquemaNFeAtual()).toStdString(), "");
}
