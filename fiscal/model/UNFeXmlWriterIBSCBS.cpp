// Groups of the consumption-tax reform: per item the selective tax IS, the
// IBS/CBS group with its sub-groups and the referenced document; per document
// the government purchase, the advance payment and the totals ISTot and
// IBSCBSTot. Totals are written as the model holds them: the sale sums the
// items, the writer never does.
#include "UFisChaveAcesso.h"
#include "UNFeXmlWriter.h"
#include "UNFeXmlWriterUtil.h"

#include <initializer_list>

namespace velk {

using namespace nfexml;

namespace {

// Turns the tax-reform part of the document model into XML elements, from one item's IS and IBSCBS
// groups down to the document totals. GerarIBSCBS picks a sub-group by CST, and that builder calls
// others for the state, municipal and CBS shares; most optional groups open on a set code or a
// positive amount. Two conditions tie items and document together: CompraGovernamental, read from
// Ide, adds groups on both levels, and FpGerarGrupoIBSCBSTot, raised by an item's group, lets
// GerarIBSCBSTot write its element. The items must therefore be built before the totals. Builders
// that find nothing to write return null.
bool AlgumPositivo(std::initializer_list<double> valores) {
    // Zero and negative amounts do not count: {0, -5} gives false and {0, -5, 0.01} gives true.
    for (double v : valores)
        if (v > 0)
            return true;
    return false;
}

// Competence month of a day count as "yyyy-mm"; empty for the empty date.
QString AnoMes(double dias) {
    const QDateTime momento = DiasParaDataHora(dias);
    // Qt reads upper-case MM as the month, so March 2026 becomes "2026-03". Those are the exact 7
    // characters the competApur fields ask for; a null date hands them an empty string instead.
    return momento.isNull() ? QString() : momento.date().toString(QStringLiteral("yyyy-MM"));
}

} // namespace

// Rates and specific rates: four decimals, 1 to 7 places.
TFisXmlElemento TNFeXmlWriter::CampoAliquota(const QString& ID, const QString& TAG, double valor,
                                             int16_t ocorrencia) {
    // The calls in this unit leave out ocorrencia, so the default in the declaration decides how
    // these rates are treated. Changing that default touches the whole tax-reform layout at once.
    return AppendTypedField(tcDe4, ID, TAG, 1, 7, ocorrencia, valor);
}

// Amounts: two decimals, 1 to 15 places.
TFisXmlElemento TNFeXmlWriter::CampoValor(const QString& ID, const QString& TAG, double valor,
                                          int16_t ocorrencia) {
    return AppendTypedField(tcDe2, ID, TAG, 1, 15, ocorrencia, valor);
}

// Both codes must be set: an entity type with the operation still at togNenhum gives false. The
// same answer opens gCompraGov on the document, gTribCompraGov on the item and gRed in the shares,
// so these levels stay consistent with one another.
bool TNFeXmlWriter::CompraGovernamental() const {
    const TgCompraGov& g = FNFe->Ide.gCompraGov;
    return g.tpEnteGov != tcgNenhum && g.tpOperGov != togNenhum;
}

// --------------------------------------------------------------- item groups

TFisXmlElemento TNFeXmlWriter::GerarIS(const TgIS& IS) {
    // A base of zero drops the whole group, even if a rate or a value is filled in. The caller
    // appends the result without testing it, so null is the normal answer for an item without this
    // tax.
    if (IS.CSTIS.isEmpty() || IS.vBCIS <= 0)
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("IS"));
    no->AppendChild(AppendTypedField(tcStr, "UB03", "CSTIS", 3, 3, req, IS.CSTIS));
    no->AppendChild(AppendTypedField(tcStr, "UB04", "cClassTribIS", 6, 6, req, IS.cClassTribIS));
    no->AppendChild(CampoValor("UB06", "vBCIS", IS.vBCIS));
    no->AppendChild(AppendTypedField(tcDe2, "UB07", "pIS", 1, 5, req, IS.pIS));
    no->AppendChild(AppendTypedField(tcDe2, "UB08", "adRemIS", 1, 5, opt, IS.adRemIS));
    // Unit or quantity is enough to open the pair, but the unit is then required. With qTrib 10
    // and no uTrib, the empty unit still goes through AppendTypedField as a required field.
    if (!IS.uTrib.isEmpty() || IS.qTrib > 0) {
        no->AppendChild(AppendTypedField(tcStr, "UB09", "uTrib", 1, 6, req, IS.uTrib));
        no->AppendChild(AppendTypedField(tcDe4, "UB10", "qTrib", 1, 15, opt, IS.qTrib));
    }
    no->AppendChild(CampoValor("UB11", "vIS", IS.vIS));
    return no;
}

TFisXmlElemento TNFeXmlWriter::GerarIBSCBS(const TIBSCBS& IBSCBS) {
    // The code and its classification are needed together; with one missing the item gets no group
    // and does not raise the flag for the totals.
    if (IBSCBS.CST == cstNenhum || IBSCBS.cClassTrib.isEmpty())
        return nullptr;
    // GerarIBSCBSTot tests this flag instead of the amounts, so an item whose CST carries no
    // sub-group still brings the totals element into the document. It has to be set before the
    // totals are built.
    FpGerarGrupoIBSCBSTot = true;
    const TIde& ide = FNFe->Ide;
    const bool nfe = ide.modelo == 55;

    auto no = CreateWriterElement(QStringLiteral("IBSCBS"));
    no->AppendChild(
        AppendTypedField(tcStr, "UB12", "CST", 3, 3, req, CSTIBSCBSParaCodigo(IBSCBS.CST)));
    no->AppendChild(AppendTypedField(tcStr, "UB13", "cClassTrib", 6, 6, req, IBSCBS.cClassTrib));
    if (IBSCBS.indDoacao == tieSim)
        no->AppendChild(AppendTypedField(tcStr, "#3", "indDoacao", 1, 1, opt, QStringLiteral("1")));

    // The CST selects at most one main sub-group, and the other structures in the model are
    // ignored even when filled. For example cst620 writes gIBSCBSMono and leaves any values in
    // gIBSCBS unwritten.
    switch (IBSCBS.CST) {
    case cst000:
    case cst200:
    case cst220:
    case cst510:
        no->AppendChild(GerarGIBSCBS(IBSCBS.gIBSCBS));
        break;
    // These three codes carry the ordinary group in model 55 alone. In another model the item
    // keeps just CST and cClassTrib from this switch.
    case cst515:
    case cst550:
    case cst830:
        if (nfe)
            no->AppendChild(GerarGIBSCBS(IBSCBS.gIBSCBS));
        break;
    case cst620:
        no->AppendChild(GerarGIBSCBSMono(IBSCBS.gIBSCBSMono));
        break;
    // Credit transfer, like the competence adjustment below, belongs to model 55; elsewhere the
    // code is written without its sub-group.
    case cst800:
        if (nfe)
            no->AppendChild(GerarGTransfCred(IBSCBS.gTransfCred));
        break;
    case cst811:
        if (nfe)
            no->AppendChild(GerarGAjusteCompet(IBSCBS.gAjusteCompet));
        break;
    default:
        break; // 010, 011, 221, 222, 400, 410, 810, 820: no sub-group
    }

    const TgEstornoCred& estorno = IBSCBS.gEstornoCred;
    // Two ways lead to the reversal group, whatever the CST: a positive amount in any model, or a
    // model 55 debit note for stock loss. In the second case the group is written even with both
    // amounts at zero.
    if (AlgumPositivo({estorno.vIBSEstCred, estorno.vCBSEstCred}) ||
        (nfe && ide.tpNFDebito == tdPerdaEmEstoque))
        no->AppendChild(GerarGEstornoCred(estorno));

    // The two presumed-credit groups exclude each other, and the operation credit wins: when
    // cCredPres is set, a filled gCredPresIBSZFM is not written.
    if (IBSCBS.gCredPresOper.cCredPres != cpNenhum)
        no->AppendChild(GerarGCredPresOper(IBSCBS.gCredPresOper));
    else if (IBSCBS.gCredPresIBSZFM.tpCredPresIBSZFM != tcpNenhum)
        no->AppendChild(GerarGCredPresIBSZFM(IBSCBS.gCredPresIBSZFM));
    return no;
}

// The base comes first, then the state and municipal shares, the IBS value covering both, and CBS
// last. vIBS is taken from the model and not added up from the shares, so whoever fills the model
// must keep the three in agreement.
TFisXmlElemento TNFeXmlWriter::GerarGIBSCBS(const TgIBSCBS& g) {
    auto no = CreateWriterElement(QStringLiteral("gIBSCBS"));
    no->AppendChild(CampoValor("UB16", "vBC", g.vBC));
    no->AppendChild(GerarGIBSUF(g.gIBSUF));
    no->AppendChild(GerarGIBSMun(g.gIBSMun));
    no->AppendChild(CampoValor("UB35", "vIBS", g.vIBS));
    no->AppendChild(GerarGCBS(g.gCBS));
    // The code alone decides here: with CSTReg set the regular-taxation group appears even if its
    // rates and values are zero.
    if (g.gTribRegular.CSTReg != cstNenhum)
        no->AppendChild(GerarGTribRegular(g.gTribRegular));
    // Depends on the document's Ide and not on the item, so in a government purchase each item
    // that reaches this method gets the group, zeros included.
    if (CompraGovernamental())
        no->AppendChild(GerarGTribCompraGov(g.gTribCompraGov));
    return no;
}

// One share of IBS or CBS: its rate, the deferral, return and reduction groups
// when due, `extra` (the free-zone group of CBS) and its value.
TFisXmlElemento TNFeXmlWriter::GerarParcelaIBSCBS(const QString& grupo, const char* IDAliquota,
                                                  const char* tagAliquota, double aliquota,
                                                  const TgDif& gDif, const TgDevTrib& gDevTrib,
                                                  const TgRed& gRed, TFisXmlElemento extra,
                                                  const char* IDValor, const char* tagValor,
                                                  double valor) {
    auto no = CreateWriterElement(grupo);
    no->AppendChild(CampoAliquota(IDAliquota, tagAliquota, aliquota));
    // The deferral opens on its rate while the return below opens on its value. With pDif 0 and
    // vDif 10 no gDif is written; with pDevTrib 5 and vDevTrib 0 no gDevTrib is written.
    if (gDif.pDif > 0)
        no->AppendChild(GerarGDif(gDif));
    if (gDevTrib.vDevTrib > 0)
        no->AppendChild(GerarGDevTrib(gDevTrib));
    // A government purchase forces the reduction group even when both its rates are zero.
    // Otherwise one positive rate is enough.
    if (AlgumPositivo({gRed.pRedAliq, gRed.pAliqEfet}) || CompraGovernamental())
        no->AppendChild(GerarGRed(gRed));
    // Null for the two IBS shares and for CBS without free-zone values. Its place between the
    // reduction and the share's value is part of the element order, so it cannot be appended by
    // the caller afterwards.
    no->AppendChild(std::move(extra));
    no->AppendChild(CampoValor(IDValor, tagValor, valor));
    return no;
}

// The state share has no free-zone group and passes null for it; the rest of the run is common to
// the three shares.
TFisXmlElemento TNFeXmlWriter::GerarGIBSUF(const TgIBSUF& g) {
    return GerarParcelaIBSCBS(QStringLiteral("gIBSUF"), "UB18", "pIBSUF", g.pIBSUF, g.gDif,
                              g.gDevTrib, g.gRed, nullptr, "UB35", "vIBSUF", g.vIBSUF);
}

TFisXmlElemento TNFeXmlWriter::GerarGIBSMun(const TgIBSMun& g) {
    return GerarParcelaIBSCBS(QStringLiteral("gIBSMun"), "UB18", "pIBSMun", g.pIBSMun, g.gDif,
                              g.gDevTrib, g.gRed, nullptr, "UB35", "vIBSMun", g.vIBSMun);
}

TFisXmlElemento TNFeXmlWriter::GerarGCBS(const TgCBS& g) {
    TFisXmlElemento zonaFranca;
    // The effective rate or the value opens the free-zone group. tpALCZFMCBS or a process number
    // alone leaves zonaFranca null, and the shared run then has nothing to insert.
    if (AlgumPositivo({g.gALCZFMCBS.pAliqEfetRegCBS, g.gALCZFMCBS.vTribRegCBS}))
        zonaFranca = GerarGALCZFMCBS(g.gALCZFMCBS);
    return GerarParcelaIBSCBS(QStringLiteral("gCBS"), "UB61", "pCBS", g.pCBS, g.gDif, g.gDevTrib,
                              g.gRed, std::move(zonaFranca), "UB83", "vCBS", g.vCBS);
}

TFisXmlElemento TNFeXmlWriter::GerarGDif(const TgDif& g) {
    auto no = CreateWriterElement(QStringLiteral("gDif"));
    no->AppendChild(CampoAliquota("UB22", "pDif", g.pDif));
    no->AppendChild(CampoValor("UB23", "vDif", g.vDif));
    return no;
}

TFisXmlElemento TNFeXmlWriter::GerarGDevTrib(const TgDevTrib& g) {
    auto no = CreateWriterElement(QStringLiteral("gDevTrib"));
    no->AppendChild(CampoAliquota("#1", "pDevTrib", g.pDevTrib));
    no->AppendChild(CampoValor("#2", "vDevTrib", g.vDevTrib));
    return no;
}

TFisXmlElemento TNFeXmlWriter::GerarGRed(const TgRed& g) {
    auto no = CreateWriterElement(QStringLiteral("gRed"));
    no->AppendChild(CampoAliquota("UB27", "pRedAliq", g.pRedAliq));
    no->AppendChild(CampoAliquota("UB28", "pAliqEfet", g.pAliqEfet));
    return no;
}

// Reached with a positive rate or value, but the type code is not tested beforehand, so it goes
// out as a required field with whatever TpALCZFMCBSParaCodigo returns. The process number is
// optional, 8 to 12 characters.
TFisXmlElemento TNFeXmlWriter::GerarGALCZFMCBS(const TgALCZFMCBS& g) {
    auto no = CreateWriterElement(QStringLiteral("gALCZFMCBS"));
    no->AppendChild(AppendTypedField(tcStr, "UB66b", "tpALCZFMCBS", 1, 1, req,
                                     TpALCZFMCBSParaCodigo(g.tpALCZFMCBS)));
    no->AppendChild(AppendTypedField(tcStr, "UB66c", "nProcSuframa", 8, 12, opt, g.nProcSuframa));
    no->AppendChild(CampoAliquota("UB66d", "pAliqEfetRegCBS", g.pAliqEfetRegCBS));
    no->AppendChild(CampoValor("UB66e", "vTribRegCBS", g.vTribRegCBS));
    return no;
}

// Three pairs of effective rate and value, in the order state, municipality, CBS. GerarGIBSCBS
// calls this just when CSTReg is set, so the required code has something to convert.
TFisXmlElemento TNFeXmlWriter::GerarGTribRegular(const TgTribRegular& g) {
    auto no = CreateWriterElement(QStringLiteral("gTribRegular"));
    no->AppendChild(
        AppendTypedField(tcStr, "#56", "CSTReg", 3, 3, req, CSTIBSCBSParaCodigo(g.CSTReg)));
    no->AppendChild(AppendTypedField(tcStr, "#57", "cClassTribReg", 6, 6, req, g.cClassTribReg));
    no->AppendChild(CampoAliquota("#58", "pAliqEfetRegIBSUF", g.pAliqEfetRegIBSUF));
    no->AppendChild(CampoValor("#59", "vTribRegIBSUF", g.vTribRegIBSUF));
    no->AppendChild(CampoAliquota("#60", "pAliqEfetRegIBSMun", g.pAliqEfetRegIBSMun));
    no->AppendChild(CampoValor("#61", "vTribRegIBSMun", g.vTribRegIBSMun));
    no->AppendChild(CampoAliquota("#62", "pAliqEfetRegCBS", g.pAliqEfetRegCBS));
    no->AppendChild(CampoValor("#63", "vTribRegCBS", g.vTribRegCBS));
    return no;
}

// Same order of state, municipality and CBS as the regular group, but without a code of its own.
// The decision to write it lies wholly with CompraGovernamental in the caller.
TFisXmlElemento TNFeXmlWriter::GerarGTribCompraGov(const TgTribCompraGov& g) {
    auto no = CreateWriterElement(QStringLiteral("gTribCompraGov"));
    no->AppendChild(CampoAliquota("#1", "pAliqIBSUF", g.pAliqIBSUF));
    no->AppendChild(CampoValor("#1", "vTribIBSUF", g.vTribIBSUF));
    no->AppendChild(CampoAliquota("#1", "pAliqIBSMun", g.pAliqIBSMun));
    no->AppendChild(CampoValor("#1", "vTribIBSMun", g.vTribIBSMun));
    no->AppendChild(CampoAliquota("#1", "pAliqCBS", g.pAliqCBS));
    no->AppendChild(CampoValor("#1", "vTribCBS", g.vTribCBS));
    return no;
}

// Up to four independent sub-groups followed by the two item totals. They do not exclude each
// other: an item with own tax and earlier retention gets both gMonoPadrao and gMonoRet.
TFisXmlElemento TNFeXmlWriter::GerarGIBSCBSMono(const TgIBSCBSMono& g) {
    auto no = CreateWriterElement(QStringLiteral("gIBSCBSMono"));
    // The quantity alone never makes a single-phase group worth writing.
    const TgMonoPadrao& padrao = g.gMonoPadrao;
    if (AlgumPositivo({padrao.adRemIBS, padrao.adRemCBS, padrao.vIBSMono, padrao.vCBSMono}))
        no->AppendChild(GerarGMonoPadrao(padrao));
    const TgMonoReten& reten = g.gMonoReten;
    if (AlgumPositivo(
            {reten.adRemIBSReten, reten.vIBSMonoReten, reten.adRemCBSReten, reten.vCBSMonoReten}))
        no->AppendChild(GerarGMonoReten(reten));
    const TgMonoRet& ret = g.gMonoRet;
    if (AlgumPositivo({ret.adRemIBSRet, ret.vIBSMonoRet, ret.adRemCBSRet, ret.vCBSMonoRet}))
        no->AppendChild(GerarGMonoRet(ret));
    const TgMonoDif& dif = g.gMonoDif;
    // The deferral has no quantity field; its percentages and values, for IBS and CBS alike, form
    // the whole test.
    if (AlgumPositivo({dif.pDifIBS, dif.vIBSMonoDif, dif.pDifCBS, dif.vCBSMonoDif}))
        no->AppendChild(GerarGMonoDif(dif));
    // Both totals are appended outside the tests, so the group is not left without children when
    // none of the four sub-groups applies.
    no->AppendChild(CampoValor("UB104", "vTotIBSMonoItem", g.vTotIBSMonoItem));
    no->AppendChild(CampoValor("UB105", "vTotCBSMonoItem", g.vTotCBSMonoItem));
    return no;
}

TFisXmlElemento TNFeXmlWriter::GerarGMonoPadrao(const TgMonoPadrao& g) {
    auto no = CreateWriterElement(QStringLiteral("gMonoPadrao"));
    no->AppendChild(AppendTypedField(tcDe4, "UB85", "qBCMono", 1, 15, opt, g.qBCMono));
    no->AppendChild(CampoAliquota("UB86", "adRemIBS", g.adRemIBS));
    no->AppendChild(CampoAliquota("UB87", "adRemCBS", g.adRemCBS));
    no->AppendChild(CampoValor("UB88", "vIBSMono", g.vIBSMono));
    no->AppendChild(CampoValor("UB89", "vCBSMono", g.vCBSMono));
    return no;
}

// Retention and earlier retention share one run under their own names.
TFisXmlElemento TNFeXmlWriter::GerarMonoRetencao(const QString& grupo, const QString& s, double qBC,
                                                 double adRemIBS, double vIBS, double adRemCBS,
                                                 double vCBS) {
    // The suffix completes the tag names: "Reten" gives qBCMonoReten and vIBSMonoReten, "Ret"
    // gives qBCMonoRet and vIBSMonoRet. IBS and CBS fields share their IDs here, so the tag is
    // what tells the two taxes apart in an alert.
    auto no = CreateWriterElement(grupo);
    no->AppendChild(
        AppendTypedField(tcDe4, "UB91", QStringLiteral("qBCMono") + s, 1, 15, opt, qBC));
    no->AppendChild(CampoAliquota("UB92", QStringLiteral("adRemIBS") + s, adRemIBS));
    no->AppendChild(CampoValor("UB93", QStringLiteral("vIBSMono") + s, vIBS));
    no->AppendChild(CampoAliquota("UB92", QStringLiteral("adRemCBS") + s, adRemCBS));
    no->AppendChild(CampoValor("UB93", QStringLiteral("vCBSMono") + s, vCBS));
    return no;
}

TFisXmlElemento TNFeXmlWriter::GerarGMonoReten(const TgMonoReten& g) {
    return GerarMonoRetencao(QStringLiteral("gMonoReten"), QStringLiteral("Reten"), g.qBCMonoReten,
                             g.adRemIBSReten, g.vIBSMonoReten, g.adRemCBSReten, g.vCBSMonoReten);
}

// Amounts retained earlier, as opposed to the retention made in this operation by GerarGMonoReten.
// Keep the argument order, quantity, IBS rate and value, CBS rate and value: these are all
// doubles, and the compiler would not notice a swap.
TFisXmlElemento TNFeXmlWriter::GerarGMonoRet(const TgMonoRet& g) {
    return GerarMonoRetencao(QStringLiteral("gMonoRet"), QStringLiteral("Ret"), g.qBCMonoRet,
                             g.adRemIBSRet, g.vIBSMonoRet, g.adRemCBSRet, g.vCBSMonoRet);
}

TFisXmlElemento TNFeXmlWriter::GerarGMonoDif(const TgMonoDif& g) {
    auto no = CreateWriterElement(QStringLiteral("gMonoDif"));
    no->AppendChild(CampoAliquota("UB100", "pDifIBS", g.pDifIBS));
    no->AppendChild(CampoValor("UB101", "vIBSMonoDif", g.vIBSMonoDif));
    no->AppendChild(CampoAliquota("UB102", "pDifCBS", g.pDifCBS));
    no->AppendChild(CampoValor("UB103", "vCBSMonoDif", g.vCBSMonoDif));
    return no;
}

TFisXmlElemento TNFeXmlWriter::GerarGTransfCred(const TgTransfCred& g) {
    auto no = CreateWriterElement(QStringLiteral("gTransfCred"));
    no->AppendChild(CampoValor("UB85", "vIBS", g.vIBS));
    no->AppendChild(CampoValor("UB86", "vCBS", g.vCBS));
    return no;
}

// An unset competApur becomes an empty string in a required field of 7 characters; the group
// itself is still written.
TFisXmlElemento TNFeXmlWriter::GerarGAjusteCompet(const TgAjusteCompet& g) {
    auto no = CreateWriterElement(QStringLiteral("gAjusteCompet"));
    no->AppendChild(
        AppendTypedField(tcStr, "UB112", "competApur", 7, 7, req, AnoMes(g.competApur)));
    no->AppendChild(CampoValor("UB113", "vIBS", g.vIBS));
    no->AppendChild(CampoValor("UB114", "vCBS", g.vCBS));
    return no;
}

TFisXmlElemento TNFeXmlWriter::GerarGEstornoCred(const TgEstornoCred& g) {
    auto no = CreateWriterElement(QStringLiteral("gEstornoCred"));
    no->AppendChild(CampoValor("#1", "vIBSEstCred", g.vIBSEstCred));
    no->AppendChild(CampoValor("#1", "vCBSEstCred", g.vCBSEstCred));
    return no;
}

// IBS and CBS each get a part when their own rate is positive. With pCredPres 0 and vCredPres 30
// in gCBSCredPres, the CBS part is left out although it has a value.
TFisXmlElemento TNFeXmlWriter::GerarGCredPresOper(const TgCredPresOper& g) {
    auto no = CreateWriterElement(QStringLiteral("gCredPresOper"));
    no->AppendChild(CampoValor("#1", "vBCCredPres", g.vBCCredPres));
    no->AppendChild(
        AppendTypedField(tcStr, "#1", "cCredPres", 2, 2, req, CCredPresParaCodigo(g.cCredPres)));
    if (g.gIBSCredPres.pCredPres > 0)
        no->AppendChild(GerarGCredPres(g.gIBSCredPres, QStringLiteral("gIBSCredPres")));
    if (g.gCBSCredPres.pCredPres > 0)
        no->AppendChild(GerarGCredPres(g.gCBSCredPres, QStringLiteral("gCBSCredPres")));
    return no;
}

// Serves IBS and CBS alike, with the element name as the difference. The value fields are
// alternatives: with vCredPresCondSus 10 and vCredPres 25, just the 10 is written.
TFisXmlElemento TNFeXmlWriter::GerarGCredPres(const TgIBSCBSCredPres& g, const QString& grupo) {
    auto no = CreateWriterElement(grupo);
    no->AppendChild(CampoAliquota("UB57", "pCredPres", g.pCredPres));
    // A credit under a suspensive condition replaces the plain one.
    if (g.vCredPresCondSus > 0)
        no->AppendChild(CampoValor("UB59", "vCredPresCondSus", g.vCredPresCondSus));
    else
        no->AppendChild(CampoValor("UB58", "vCredPres", g.vCredPres));
    return no;
}

// Runs when the operation credit is absent and the type differs from tcpNenhum, so the conversion
// of the type gets a set value. The month follows the same rule as in gAjusteCompet.
TFisXmlElemento TNFeXmlWriter::GerarGCredPresIBSZFM(const TCredPresIBSZFM& g) {
    auto no = CreateWriterElement(QStringLiteral("gCredPresIBSZFM"));
    no->AppendChild(
        AppendTypedField(tcStr, "UB132", "competApur", 7, 7, req, AnoMes(g.competApur)));
    no->AppendChild(AppendTypedField(tcStr, "UB133", "tpCredPresIBSZFM", 1, 15, req,
                                     TpCredPresIBSZFMParaCodigo(g.tpCredPresIBSZFM)));
    no->AppendChild(CampoValor("UB134", "vCredPresIBSZFM", g.vCredPresIBSZFM));
    return no;
}

TFisXmlElemento TNFeXmlWriter::GerarDFeReferenciado(const TDFeReferenciado& ref) {
    if (Vazio(ref.chaveAcesso))
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("DFeReferenciado"));
    no->AppendChild(AppendTypedField(tcStr, "VB02", "chaveAcesso", 44, 44, req, ref.chaveAcesso));
    // This check comes on top of the length check of the field: a key of 44 characters can still
    // fail it. The alert does not stop the work, and the element is returned with the key as
    // given.
    if (!ValidarChaveAcesso(ref.chaveAcesso))
        AddWriterAlert(QStringLiteral("VB02"), QStringLiteral("chaveAcesso"), QString(), kInvalido);
    no->AppendChild(AppendTypedField(tcInt, "VB03", "nItem", 1, 3, opt, ref.nItem));
    return no;
}

// ----------------------------------------------------------- document groups

TFisXmlElemento TNFeXmlWriter::GerarGCompraGov() {
    if (!CompraGovernamental())
        return nullptr;
    const TgCompraGov& g = FNFe->Ide.gCompraGov;
    auto no = CreateWriterElement(QStringLiteral("gCompraGov"));
    no->AppendChild(
        AppendTypedField(tcStr, "BB02", "tpEnteGov", 1, 1, req, TpEnteGovParaCodigo(g.tpEnteGov)));
    no->AppendChild(CampoAliquota("BB03", "pRedutor", g.pRedutor));
    no->AppendChild(
        AppendTypedField(tcStr, "BB04", "tpOperGov", 1, 1, req, TpOperGovParaCodigo(g.tpOperGov)));
    // One refDFeAnt per earlier document, in the order of the collection; an empty collection
    // simply adds none, and the group remains valid with its three fixed fields appended.
    for (int i = 0; i < g.refDFeAnt.Count(); ++i)
        no->AppendChild(
            AppendTypedField(tcStr, "BB05", "refDFeAnt", 44, 44, req, g.refDFeAnt[i].refDFEChave));
    return no;
}

TFisXmlElemento TNFeXmlWriter::GerarGPagAntecipado() {
    const TDFErefCollection& refs = FNFe->Ide.gPagAntecipado.refNFe;
    // Without references there is no group, unlike gCompraGov, which depends on codes and not on
    // its list.
    if (refs.Count() == 0)
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("gPagAntecipado"));
    for (int i = 0; i < refs.Count(); ++i)
        no->AppendChild(
            AppendTypedField(tcStr, "BC02", "refNFe", 44, 44, req, refs[i].refDFEChave));
    return no;
}

TFisXmlElemento TNFeXmlWriter::GerarISTot() {
    // Depends on the document total alone and not on whether an item wrote an IS group. If the
    // sale leaves this total at zero, the element is missing.
    const double vIS = FNFe->Total.ISTot.vIS;
    if (vIS <= 0)
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("ISTot"));
    no->AppendChild(CampoValor("W35", "vIS", vIS));
    return no;
}

TFisXmlElemento TNFeXmlWriter::GerarIBSCBSTot() {
    // True only after GerarIBSCBS has accepted an item. Called before the items, this method would
    // return null however the totals are filled.
    if (!FpGerarGrupoIBSCBSTot)
        return nullptr;
    const TIBSCBSTot& t = FNFe->Total.IBSCBSTot;
    auto no = CreateWriterElement(QStringLiteral("IBSCBSTot"));
    no->AppendChild(CampoValor("W35", "vBCIBSCBS", t.vBCIBSCBS));

    const TgIBSTot& ibs = t.gIBS;
    // Deferral, return and credits count as well as the tax itself: with the whole tax deferred,
    // vIBS 0 and vDif 50 in the state total still produce gIBS.
    if (AlgumPositivo({ibs.vIBS, ibs.gIBSUFTot.vDif, ibs.gIBSUFTot.vDevTrib, ibs.gIBSMunTot.vDif,
                       ibs.gIBSMunTot.vDevTrib, ibs.vCredPres, ibs.vCredPresCondSus}))
        no->AppendChild(GerarGIBSTot(ibs));
    const TgCBSTot& cbs = t.gCBS;
    if (AlgumPositivo({cbs.vCBS, cbs.vDif, cbs.vDevTrib, cbs.vCredPres, cbs.vCredPresCondSus}))
        no->AppendChild(GerarGCBSTot(cbs));
    const TgMono& mono = t.gMono;
    // Here the six single-phase values decide, covering own tax, retention and earlier retention
    // for IBS and CBS.
    if (AlgumPositivo({mono.vIBSMono, mono.vCBSMono, mono.vIBSMonoReten, mono.vCBSMonoReten,
                       mono.vIBSMonoRet, mono.vCBSMonoRet}))
        no->AppendChild(GerarGMonoTot(mono));
    if (AlgumPositivo({t.gEstornoCred.vIBSEstCred, t.gEstornoCred.vCBSEstCred}))
        no->AppendChild(GerarGEstornoCredTot(t.gEstornoCred));
    return no;
}

// Once the IBS total is opened, both the state and municipal parts are written, even if one of
// them is all zeros.
TFisXmlElemento TNFeXmlWriter::GerarGIBSTot(const TgIBSTot& g) {
    auto no = CreateWriterElement(QStringLiteral("gIBS"));
    no->AppendChild(GerarGIBSUFTot(g.gIBSUFTot));
    no->AppendChild(GerarGIBSMunTot(g.gIBSMunTot));
    no->AppendChild(CampoValor("W48", "vIBS", g.vIBS));
    no->AppendChild(CampoValor("W48", "vCredPres", g.vCredPres));
    no->AppendChild(CampoValor("W49", "vCredPresCondSus", g.vCredPresCondSus));
    return no;
}

// Uses the element name gIBSUF of the item group but a different content: deferral and return are
// plain values here, not sub-groups with a rate.
TFisXmlElemento TNFeXmlWriter::GerarGIBSUFTot(const TgIBSUFTot& g) {
    auto no = CreateWriterElement(QStringLiteral("gIBSUF"));
    no->AppendChild(CampoValor("W38", "vDif", g.vDif));
    no->AppendChild(CampoValor("W39", "vDevTrib", g.vDevTrib));
    no->AppendChild(CampoValor("W41", "vIBSUF", g.vIBSUF));
    return no;
}

TFisXmlElemento TNFeXmlWriter::GerarGIBSMunTot(const TgIBSMunTot& g) {
    auto no = CreateWriterElement(QStringLiteral("gIBSMun"));
    no->AppendChild(CampoValor("W43", "vDif", g.vDif));
    no->AppendChild(CampoValor("W44", "vDevTrib", g.vDevTrib));
    no->AppendChild(CampoValor("W46", "vIBSMun", g.vIBSMun));
    return no;
}

TFisXmlElemento TNFeXmlWriter::GerarGCBSTot(const TgCBSTot& g) {
    auto no = CreateWriterElement(QStringLiteral("gCBS"));
    no->AppendChild(CampoValor("W53", "vDif", g.vDif));
    no->AppendChild(CampoValor("W54", "vDevTrib", g.vDevTrib));
    no->AppendChild(CampoValor("W56", "vCBS", g.vCBS));
    no->AppendChild(CampoValor("W56a", "vCredPres", g.vCredPres));
    no->AppendChild(CampoValor("W56b", "vCredPresCondSus", g.vCredPresCondSus));
    return no;
}

// The IDs W58 for IBS and W59 for CBS repeat over the three kinds, so the tag identifies the
// field. The order is own tax, retention, earlier retention.
TFisXmlElemento TNFeXmlWriter::GerarGMonoTot(const TgMono& g) {
    auto no = CreateWriterElement(QStringLiteral("gMono"));
    no->AppendChild(CampoValor("W58", "vIBSMono", g.vIBSMono));
    no->AppendChild(CampoValor("W59", "vCBSMono", g.vCBSMono));
    no->AppendChild(CampoValor("W58", "vIBSMonoReten", g.vIBSMonoReten));
    no->AppendChild(CampoValor("W59", "vCBSMonoReten", g.vCBSMonoReten));
    no->AppendChild(CampoValor("W58", "vIBSMonoRet", g.vIBSMonoRet));
    no->AppendChild(CampoValor("W59", "vCBSMonoRet", g.vCBSMonoRet));
    return no;
}

// The document total has the run of the item's group.
TFisXmlElemento TNFeXmlWriter::GerarGEstornoCredTot(const TgEstornoCred& g) {
    return GerarGEstornoCred(g);
}

} // namespace velk
