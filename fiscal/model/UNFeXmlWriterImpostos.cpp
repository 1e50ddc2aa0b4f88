// Item taxes other than ICMS (IPI, II, PIS, COFINS and their substitution
// groups, ISSQN, ICMSUFDest) and the side groups of an item (obsItem,
// impostoDevol, gCred).
#include "UFisValidacao.h"
#include "UNFeXmlWriter.h"
#include "UNFeXmlWriterUtil.h"

namespace velk {

using namespace nfexml;

namespace {

// Names of one of the two contributions, which share every rule.
struct NomesContribuicao {
    // The two tables below fill these members by position. Since each member is a QString,
    // reordering the declaration still compiles but puts names and ids into the wrong tags.
    QString grupo, aliquota, valor;
    QString subAliq, subQtde, subNT, subOutr;
    // Order here is code, base, rate, value, then the two quantity ids, while the value is written
    // last in the sub-group. Keep this order in mind when reading the tables.
    QString idCST, idBC, idAliquota, idValor, idQBC, idVAliq;
    QString alertaID, alertaTag, alertaDescricao, alertaMensagem;
};

// The table is built on the first call and shared by reference afterwards, so the reference stays
// valid and no strings are built again per item.
const NomesContribuicao& NomesPIS() {
    static const NomesContribuicao n{
        "PIS",
        "pPIS",
        "vPIS",
        "PISAliq",
        "PISQtde",
        "PISNT",
        "PISOutr",
        "Q06",
        "Q07",
        "Q08",
        "Q09",
        "Q10",
        "Q11",
        "Q05",
        "PISOutr",
        "Grupo PIS outras operações",
        "As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as TAG <qBCProd> e "
        "<vAliqProd>"};
    return n;
}

// S11 stands before S09 and S10 because the struct puts the id of the value ahead of the two
// quantity ids. Sorting these would tag the value with a quantity id.
const NomesContribuicao& NomesCOFINS() {
    static const NomesContribuicao n{
        "COFINS",
        "pCOFINS",
        "vCOFINS",
        "COFINSAliq",
        "COFINSQtde",
        "COFINSNT",
        "COFINSOutr",
        "S06",
        "S07",
        "S08",
        "S11",
        "S09",
        "S10",
        "S05",
        "COFINSOutr",
        "Grupo COFINS outras operações",
        "As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG <qBCProd> e "
        "<vAliqProd>"};
    return n;
}

// Values of one contribution, whichever of the two it is.
struct ValoresContribuicao {
    // Kept as text because it is written as it stands, is turned into a number to pick the
    // sub-group, and is compared with two-digit strings such as "04".
    QString CST; // layout code
    Currency vBC, aliquota, valor, qBCProd, vAliqProd;
};

// Which sub-group a situation code of PIS or COFINS is written in.
enum class SubGrupo { Aliq, Qtde, NT, Outr };

// Works on the number in the code, so "01" gives 1 and Aliq, "06" gives NT and "49" gives Outr.
// Empty or non-numeric text converts to 0, matches no range and also ends in Outr.
SubGrupo SubGrupoDoCST(const QString& CST) {
    const int n = CST.toInt();
    if (n == 1 || n == 2)
        return SubGrupo::Aliq;
    if (n == 3)
        return SubGrupo::Qtde;
    if (n >= 4 && n <= 9)
        return SubGrupo::NT;
    // This also takes in codes from 10 up, where the sub-group does not settle the form and
    // GrupoContribuicao has to choose between value and quantity.
    return SubGrupo::Outr;
}

// Situations an NFC-e writes even when every value is zero.
bool CSTSempreEscrito(const QString& CST) {
    // The match is on exact text, so the leading zero counts. "01", "02" and "03" are left out:
    // with those codes an all-zero item gets no group outside model 55.
    static const QStringList codigos{"04", "05", "06", "07", "08", "09", "49", "99"};
    return codigos.contains(CST);
}

} // namespace

// Returns null when the item gets no IPI group, otherwise the finished element. The note is taken
// by non-const reference because a blank cEnq is filled in on the model itself.
TFisXmlElemento TNFeXmlWriter::GerarIPI(int Idx) {
    TNFe& nfe = *FNFe;
    if (nfe.Ide.modelo != 55)
        return nullptr;
    TIPI& ipi = nfe.Det[Idx].Imposto.IPI;
    // These four codes lead to IPITrib. With any other code the item gets IPINT, or no group at
    // all when GerarTagIPIparaNaoTributado is off.
    const bool tributado =
        ipi.CST == ipi00 || ipi.CST == ipi49 || ipi.CST == ipi50 || ipi.CST == ipi99;
    if (!Opcoes().GerarTagIPIparaNaoTributado && !tributado)
        return nullptr;
    // Code ipi00 with nothing else filled in counts as IPI not given. The same zeros with ipi49,
    // ipi50 or ipi99 still produce a group. This test has to run before cEnq receives its default,
    // since afterwards cEnq is no longer blank and the condition could not hold.
    if (ipi.cEnq.trimmed().isEmpty() && ipi.CST == ipi00 && ipi.vBC.EhZero() &&
        ipi.qUnid.EhZero() && ipi.vUnid.EhZero() && ipi.pIPI.EhZero() && ipi.vIPI.EhZero())
        return nullptr;

    // The length limit for percentages has to go along with the decimals written: 12.3456 takes 7
    // characters, 12.34 takes 5.
    const int tamP = FpUsar_tcDe4 ? 7 : 5;
    auto no = CreateWriterElement(QStringLiteral("IPI"));
    if (nfe.infNFe.Versao < 4.00)
        no->AppendChild(AppendTypedField(tcStr, "O02", "clEnq", 1, 5, opt, ipi.clEnq,
                                         "Classe de enquadramento do IPI para Cigarros e Bebidas"));
    no->AppendChild(AppendTypedField(tcStr, "O03", "CNPJProd", 14, 14, opt, ipi.CNPJProd,
                                     "CNPJ do produtor da mercadoria"));
    no->AppendChild(AppendTypedField(tcStr, "O04", "cSelo", 1, 60, opt, ipi.cSelo,
                                     "Código do selo de controle IPI"));
    no->AppendChild(AppendTypedField(tcInt, "O05", "qSelo", 1, 12, opt, ipi.qSelo,
                                     "Quantidade de selo de controle"));
    // The layout requires the legal framework code: "999" stands for none, and
    // the model keeps it so that it matches the document.
    if (ipi.cEnq.trimmed().isEmpty())
        ipi.cEnq = QStringLiteral("999");
    no->AppendChild(AppendTypedField(tcStr, "O06", "cEnq", 3, 3, req, ipi.cEnq,
                                     "Código de Enquadramento Legal do IPI"));

    // Converted once, as both the taxed and the untaxed branch write the code.
    const QString CST = CstIpiParaTexto(ipi.CST);
    if (tributado) {
        // Adding the pair means one filled member is enough: a base of 0 with a rate of 5 gives 5
        // and counts as taxed by value. This relies on neither member being negative, as opposite
        // signs could cancel out.
        const bool porValor = Positivo(ipi.vBC + ipi.pIPI);
        const bool porQuantidade = Positivo(ipi.qUnid + ipi.vUnid);
        // The alert does not stop the writing. With both forms filled in, the quantity form is
        // written and vBC and pIPI stay out of the element.
        if (porValor && porQuantidade)
            AddWriterAlert("O07", "IPITrib", "Grupo do IPI tributado",
                           "As TAG <vBC> e <pIPI> não podem ser informadas em conjunto com as TAG "
                           "<qUnid> e <vUnid>");
        // AppendChild hands back the child, so the fields appended through trib from here on land
        // inside the element already attached to the IPI group.
        auto trib = no->AppendChild(CreateWriterElement(QStringLiteral("IPITrib")));
        trib->AppendChild(
            AppendTypedField(tcStr, "O09", "CST", 2, 2, req, CST, "Código da Situação Tributária"));
        // When neither form is filled in, the else branch applies: ipi50 with all zeros writes vBC
        // and pIPI as required fields, not an IPITrib without a calculation basis.
        if (porQuantidade) {
            trib->AppendChild(AppendTypedField(tcDe4, "O11", "qUnid", 1, 16, req, Valor(ipi.qUnid),
                                               "Quantidade total na unidade"));
            trib->AppendChild(AppendTypedField(tcDe4, "O12", "vUnid", 1, 15, req, Valor(ipi.vUnid),
                                               "Valor por Unidade Tributável"));
        } else {
            trib->AppendChild(AppendTypedField(tcDe2, "O10", "vBC", 1, 15, req, Valor(ipi.vBC),
                                               "Valor da BC do IPI"));
            trib->AppendChild(AppendTypedField(FormatoValor4ou2, "O13", "pIPI", 1, tamP, req,
                                               Valor(ipi.pIPI), "Alíquota do IPI"));
        }
        // Closes both forms. The amount is taken from the model and not worked out from base and
        // rate, so the caller must have calculated it.
        trib->AppendChild(
            AppendTypedField(tcDe2, "O14", "vIPI", 1, 15, req, Valor(ipi.vIPI), "Valor do IPI"));
    } else {
        // Untaxed codes carry the situation code alone; amounts left in the model for such an item
        // are not written.
        auto nt = no->AppendChild(CreateWriterElement(QStringLiteral("IPINT")));
        nt->AppendChild(
            AppendTypedField(tcStr, "O09", "CST", 2, 2, req, CST, "Código da Situação Tributária"));
    }
    return no;
}

// Returns null unless one of the four amounts is positive or the operation is an import. Once the
// group exists its four fields are all passed as required, zeros included.
TFisXmlElemento TNFeXmlWriter::GerarII(int Idx) {
    const TDetCollectionItem& det = FNFe->Det[Idx];
    const TII& ii = det.Imposto.II;
    // An import operation carries the group even with every value zero.
    const bool importacao = det.Prod.CFOP.trimmed().startsWith(u'3');
    if (!Positivo(ii.vBc) && !Positivo(ii.vDespAdu) && !Positivo(ii.vII) && !Positivo(ii.vIOF) &&
        !importacao)
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("II"));
    no->AppendChild(AppendTypedField(tcDe2, "P02", "vBC", 1, 15, req, Valor(ii.vBc),
                                     "Valor BC do Imposto de Importação"));
    no->AppendChild(AppendTypedField(tcDe2, "P03", "vDespAdu", 1, 15, req, Valor(ii.vDespAdu),
                                     "Valor despesas aduaneiras"));
    no->AppendChild(AppendTypedField(tcDe2, "P04", "vII", 1, 15, req, Valor(ii.vII),
                                     "Valor Imposto de Importação"));
    no->AppendChild(AppendTypedField(tcDe2, "P05", "vIOF", 1, 15, req, Valor(ii.vIOF),
                                     "Valor Imposto sobre Operações Financeiras"));
    return no;
}

// PIS and COFINS follow one rule; only their names differ.
static TFisXmlElemento GrupoContribuicao(TFisXmlWriter& w, const NomesContribuicao& n,
                                         const ValoresContribuicao& v, bool modelo55,
                                         TFisTipoCampo formatoP, int tamP) {
    // Model 55 never leaves here, so its items always carry the group. For other models, code "01"
    // with five zero values gives null, while "07" with the same zeros goes on and writes the NT
    // sub-group.
    if (!modelo55 && v.vBC.EhZero() && v.aliquota.EhZero() && v.valor.EhZero() &&
        v.qBCProd.EhZero() && v.vAliqProd.EhZero() && !CSTSempreEscrito(v.CST))
        return nullptr;

    auto no = w.CreateWriterElement(n.grupo);
    // The lambdas below each append to the end of the sub-group they are given, so the order in
    // which the switch calls them is the order of the tags in the XML.
    const auto cst = [&](TFisXmlElemento& sub) {
        sub->AppendChild(w.AppendTypedField(tcStr, n.idCST, "CST", 2, 2, req, v.CST,
                                            "Código de Situação Tributária"));
    };
    // Base and percentage, the form used by Aliq and by Outr when no quantity is given. The format
    // and length limit of the rate come from the caller and must match each other.
    const auto formaValor = [&](TFisXmlElemento& sub) {
        sub->AppendChild(w.AppendTypedField(tcDe2, n.idBC, "vBC", 1, 15, req, Valor(v.vBC),
                                            "Valor da Base de Cálculo"));
        sub->AppendChild(w.AppendTypedField(formatoP, n.idAliquota, n.aliquota, 1, tamP, req,
                                            Valor(v.aliquota), "Alíquota (em percentual)"));
    };
    // Quantity and amount per unit use four decimals whatever format the caller chose for
    // percentages.
    const auto formaQuantidade = [&](TFisXmlElemento& sub) {
        sub->AppendChild(w.AppendTypedField(tcDe4, n.idQBC, "qBCProd", 1, 16, req, Valor(v.qBCProd),
                                            "Quantidade Vendida"));
        sub->AppendChild(w.AppendTypedField(tcDe4, n.idVAliq, "vAliqProd", 1, 15, req,
                                            Valor(v.vAliqProd), "Alíquota (em reais)"));
    };
    const auto valor = [&](TFisXmlElemento& sub) {
        sub->AppendChild(
            w.AppendTypedField(tcDe2, n.idValor, n.valor, 1, 15, req, Valor(v.valor), "Valor"));
    };

    // The situation code alone picks the sub-group; the amounts matter only within Outr. In each
    // case the code goes first and, where there is an amount, the value goes last.
    switch (SubGrupoDoCST(v.CST)) {
    case SubGrupo::Aliq: {
        auto sub = no->AppendChild(w.CreateWriterElement(n.subAliq));
        cst(sub);
        formaValor(sub);
        valor(sub);
        break;
    }
    // Always the quantity form, with zeros if need be. A base or percentage filled in for this
    // code is neither written nor reported.
    case SubGrupo::Qtde: {
        auto sub = no->AppendChild(w.CreateWriterElement(n.subQtde));
        cst(sub);
        formaQuantidade(sub);
        valor(sub);
        break;
    }
    // Only the code is written here, whatever amounts the item holds.
    case SubGrupo::NT: {
        auto sub = no->AppendChild(w.CreateWriterElement(n.subNT));
        cst(sub);
        break;
    }
    case SubGrupo::Outr: {
        auto sub = no->AppendChild(w.CreateWriterElement(n.subOutr));
        // One of the two being positive is enough, provided neither is negative. A quantity of 10
        // with a unit rate of 0 therefore selects the quantity form.
        const bool porQuantidade = Positivo(v.qBCProd + v.vAliqProd);
        // Having both forms filled in raises an alert but the group is still written, in the
        // quantity form. With neither filled in, the value form goes out with zeros.
        if (Positivo(v.vBC + v.aliquota) && porQuantidade)
            w.AddWriterAlert(n.alertaID, n.alertaTag, n.alertaDescricao, n.alertaMensagem);
        cst(sub);
        if (porQuantidade)
            formaQuantidade(sub);
        else
            formaValor(sub);
        valor(sub);
        break;
    }
    }
    return no;
}

// Copies the PIS values into the common structure and leaves every decision to GrupoContribuicao,
// so a change of rule belongs there and reaches COFINS too.
TFisXmlElemento TNFeXmlWriter::GerarPIS(int Idx) {
    const TPIS& pis = FNFe->Det[Idx].Imposto.PIS;
    // Filled by position: code, base, percentage, value, quantity, rate per unit. The five amounts
    // share one type, so the compiler will not notice two of them swapped.
    const ValoresContribuicao v{
        CSTPisParaTexto(pis.CST), pis.vBC, pis.pPIS, pis.vPIS, pis.qBCProd, pis.vAliqProd};
    return GrupoContribuicao(*this, NomesPIS(), v, FNFe->Ide.modelo == 55, FormatoValor4ou2,
                             FpUsar_tcDe4 ? 7 : 5);
}

// Differs from GerarPIS only in its source members and name table. Null comes back under the same
// condition, which can arise only when the model is not 55.
TFisXmlElemento TNFeXmlWriter::GerarCOFINS(int Idx) {
    const TCOFINS& cofins = FNFe->Det[Idx].Imposto.COFINS;
    const ValoresContribuicao v{CSTCofinsParaTexto(cofins.CST),
                                cofins.vBC,
                                cofins.pCOFINS,
                                cofins.vCOFINS,
                                cofins.qBCProd,
                                cofins.vAliqProd};
    return GrupoContribuicao(*this, NomesCOFINS(), v, FNFe->Ide.modelo == 55, FormatoValor4ou2,
                             FpUsar_tcDe4 ? 7 : 5);
}

namespace {

// Names of one of the two substitution groups, which share every rule.
struct NomesST {
    // Filled by position, as with the contribution names, but in another order: here the quantity
    // ids come before the id of the value. A row cannot be copied from one kind of table to the
    // other unchanged.
    QString grupo, aliquota, valor, indicador;
    QString idBC, idAliquota, idQBC, idVAliq, idValor, idIndicador;
    QString alertaID, alertaDescricao, alertaMensagem;
};

struct ValoresST {
    // The value stands last here, after the quantity pair, whereas ValoresContribuicao has it
    // third. Initialisers have to follow this order.
    Currency base, aliquota, qBCProd, vAliqProd, valor;
    QString indicador; // layout code; empty for "not given"
};

} // namespace

// Shared by PISST and COFINSST. Unlike the plain contributions it has no sub-groups and takes no
// situation code: the amounts alone decide whether the group exists and which form it has.
static TFisXmlElemento GrupoST(TFisXmlWriter& w, const NomesST& n, const ValoresST& v,
                               double versao, TFisTipoCampo formatoP, int tamP) {
    const bool porValor = Positivo(v.base + v.aliquota);
    const bool porQuantidade = Positivo(v.qBCProd + v.vAliqProd);
    // A value alone, without base or quantity, gives no group.
    if (!porValor && !porQuantidade)
        return nullptr;
    // Both forms at once only add an alert. The quantity form then wins, so a base of 100 given
    // together with a quantity of 10 is not written.
    if (porValor && porQuantidade)
        w.AddWriterAlert(n.alertaID, n.grupo, n.alertaDescricao, n.alertaMensagem);

    auto no = w.CreateWriterElement(n.grupo);
    if (porQuantidade) {
        no->AppendChild(w.AppendTypedField(tcDe4, n.idQBC, "qBCProd", 1, 16, req, Valor(v.qBCProd),
                                           "Quantidade Vendida"));
        no->AppendChild(w.AppendTypedField(tcDe4, n.idVAliq, "vAliqProd", 1, 15, req,
                                           Valor(v.vAliqProd), "Alíquota (em reais)"));
    } else {
        no->AppendChild(w.AppendTypedField(tcDe2, n.idBC, "vBC", 1, 15, req, Valor(v.base),
                                           "Valor da Base de Cálculo"));
        no->AppendChild(w.AppendTypedField(formatoP, n.idAliquota, n.aliquota, 1, tamP, req,
                                           Valor(v.aliquota), "Alíquota (em percentual)"));
    }
    no->AppendChild(
        w.AppendTypedField(tcDe2, n.idValor, n.valor, 1, 15, req, Valor(v.valor), "Valor"));
    // The indicator needs layout 4.00 or later and a non-empty text. With an earlier layout a
    // given indicator is dropped without an alert.
    if (versao >= 4.00 && !v.indicador.isEmpty())
        no->AppendChild(w.AppendTypedField(tcStr, n.idIndicador, n.indicador, 1, 1, req,
                                           v.indicador, "Indica se compõe o valor total da NF-e"));
    return no;
}

TFisXmlElemento TNFeXmlWriter::GerarPISST(int Idx) {
    // Ids follow the order of NomesST: R02 and R03 for base and percentage, R04 and R05 for the
    // quantity pair, R06 for the value, R07 for the indicator. R01 serves the alert about the
    // group.
    static const NomesST n{"PISST",
                           "pPIS",
                           "vPIS",
                           "indSomaPISST",
                           "R02",
                           "R03",
                           "R04",
                           "R05",
                           "R06",
                           "R07",
                           "R01",
                           "Grupo de PIS Substituição Tributária",
                           "As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as TAG "
                           "<qBCProd> e <vAliqProd>"};
    const TPISST& st = FNFe->Det[Idx].Imposto.PISST;
    // vPIS goes after the quantity pair to match ValoresST. The indicator is passed as layout
    // text, since GrupoST tests it for being empty.
    const ValoresST v{st.vBc,       st.pPis, st.qBCProd,
                      st.vAliqProd, st.vPIS, IndSomaPISSTParaTexto(st.indSomaPISST)};
    return GrupoST(*this, n, v, FNFe->infNFe.Versao, FormatoValor4ou2, FpUsar_tcDe4 ? 7 : 5);
}

// Same path as GerarPISST with its own names and amounts; a null result means that neither a base
// or rate nor a quantity pair was given.
TFisXmlElemento TNFeXmlWriter::GerarCOFINSST(int Idx) {
    static const NomesST n{
        "COFINSST",
        "pCOFINS",
        "vCOFINS",
        "indSomaCOFINSST",
        "T02",
        "T03",
        "T04",
        "T05",
        "T06",
        "T07",
        "T01",
        "Grupo de COFINS Substituição Tributária",
        "As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG "
        "<qBCProd> e <vAliqProd>"};
    const TCOFINSST& st = FNFe->Det[Idx].Imposto.COFINSST;
    const ValoresST v{st.vBC,       st.pCOFINS, st.qBCProd,
                      st.vAliqProd, st.vCOFINS, IndSomaCOFINSSTParaTexto(st.indSomaCOFINSST)};
    return GrupoST(*this, n, v, FNFe->infNFe.Versao, FormatoValor4ou2, FpUsar_tcDe4 ? 7 : 5);
}

TFisXmlElemento TNFeXmlWriter::GerarISSQN(int Idx) {
    const TISSQN& iss = FNFe->Det[Idx].Imposto.ISSQN;
    const double versao = FNFe->infNFe.Versao;
    // Any one of these five is enough to produce the group. Fields outside the test, such as
    // vDeducao or vISSRet, do not bring it about on their own.
    if (!Positivo(iss.vBC) && !Positivo(iss.vAliq) && !Positivo(iss.vISSQN) && iss.cMunFG <= 0 &&
        iss.cListServ.trimmed().isEmpty())
        return nullptr;

    const int tamP = FpUsar_tcDe4 ? 7 : 5;
    auto no = CreateWriterElement(QStringLiteral("ISSQN"));
    no->AppendChild(AppendTypedField(tcDe2, "U02", "vBC", 1, 15, req, Valor(iss.vBC),
                                     "Valor da Base de Cálculo do ISSQN"));
    no->AppendChild(AppendTypedField(FormatoValor4ou2, "U03", "vAliq", 1, tamP, req,
                                     Valor(iss.vAliq), "Alíquota do ISSQN"));
    no->AppendChild(
        AppendTypedField(tcDe2, "U04", "vISSQN", 1, 15, req, Valor(iss.vISSQN), "Valor do ISSQN"));
    no->AppendChild(
        AppendTypedField(tcInt, "U05", "cMunFG", 7, 7, req, iss.cMunFG, "Código do Município FG"));
    // The municipality is checked after its tag has been appended, so a rejected code remains in
    // the XML and is reported through the alert.
    if (!ValidarCodigoMunicipio(iss.cMunFG))
        AddWriterAlert("U05", "cMunFG", "Código do Município FG", kInvalido);

    // From 3.10 the item is written with its dot ("14.01") and looked up without it.
    QString item;
    // The lookup key joins the first two characters with the two after position 2: "14.01" gives
    // "14" and "01", so "1401". The character at position 2 is skipped without being looked at, so
    // the cut depends on the text having the dot there.
    if (versao >= 3.10) {
        no->AppendChild(AppendTypedField(tcStr, "U06", "cListServ", 5, 5, req, iss.cListServ,
                                         "Lista Prestação de Serviços"));
        item = iss.cListServ.left(2) + iss.cListServ.mid(3, 2);
    } else {
        // Earlier layouts take the item without a dot, in three or four characters, so the same
        // text serves for the lookup.
        no->AppendChild(AppendTypedField(tcStr, "U06", "cListServ", 3, 4, req, iss.cListServ,
                                         "Lista Prestação de Serviços"));
        item = iss.cListServ;
    }
    // The lookup is optional and is skipped for an empty item. It influences only the alerts, not
    // what has been written.
    if (Opcoes().ValidarListaServicos && !iss.cListServ.isEmpty()) {
        bool ok = false;
        int numero = item.toInt(&ok);
        // Text that is not a number is looked up as 0.
        if (!ok)
            numero = 0;
        if (!ValidarItemListaServico(numero))
            AddWriterAlert("U06", "cListServ", "Lista Prestação de Serviços", kInvalido);
    }

    // Written for layouts from 2.00 up to but not including 3.00. It shares id U07 with vDeducao,
    // and the two cannot meet because that one starts at 3.10. A layout from 3.00 to below 3.10
    // gets neither.
    if (versao >= 2.00 && versao < 3.00)
        no->AppendChild(AppendTypedField(tcStr, "U07", "cSitTrib", 1, 1, req,
                                         ISSQNcSitTribParaTexto(iss.cSitTrib),
                                         "Código de Tributação do ISSQN"));
    // Within this block only indISS and indIncentivo are required; the amounts, codes and process
    // number are passed as optional.
    if (versao >= 3.10) {
        no->AppendChild(AppendTypedField(tcDe2, "U07", "vDeducao", 1, 15, opt, Valor(iss.vDeducao),
                                         "Valor dedução para redução da BC"));
        no->AppendChild(AppendTypedField(tcDe2, "U08", "vOutro", 1, 15, opt, Valor(iss.vOutro),
                                         "Valor outras retenções"));
        no->AppendChild(AppendTypedField(tcDe2, "U09", "vDescIncond", 1, 15, opt,
                                         Valor(iss.vDescIncond), "Valor desconto incondicionado"));
        no->AppendChild(AppendTypedField(tcDe2, "U10", "vDescCond", 1, 15, opt,
                                         Valor(iss.vDescCond), "Valor desconto condicionado"));
        no->AppendChild(AppendTypedField(tcDe2, "U11", "vISSRet", 1, 15, opt, Valor(iss.vISSRet),
                                         "Valor Retenção ISS"));
        no->AppendChild(AppendTypedField(tcStr, "U12", "indISS", 1, 1, req,
                                         IndISSParaTexto(iss.indISS),
                                         "Indicador da exigibilidade do ISS"));
        no->AppendChild(AppendTypedField(tcStr, "U13", "cServico", 1, 20, opt, iss.cServico,
                                         "Código do serviço prestado dentro do município"));
        no->AppendChild(AppendTypedField(tcInt, "U14", "cMun", 1, 7, opt, iss.cMun,
                                         "Código do Município de Incidência do Imposto"));
        no->AppendChild(
            AppendTypedField(tcInt, "U15", "cPais", 1, 4, opt, iss.cPais, "Código de Pais"));
        no->AppendChild(AppendTypedField(tcStr, "U16", "nProcesso", 1, 30, opt, iss.nProcesso,
                                         "Número do Processo administrativo ou judicial"));
        no->AppendChild(AppendTypedField(tcStr, "U17", "indIncentivo", 1, 1, req,
                                         IndIncentivoParaTexto(iss.indIncentivo),
                                         "Indicador de Incentivo Fiscal"));
    }
    return no;
}

// Has no test for an empty group: the element comes back even with every value zero, so whether an
// item should have it must be settled before the call.
TFisXmlElemento TNFeXmlWriter::GerarICMSUFDest(int Idx) {
    const TICMSUFDest& uf = FNFe->Det[Idx].Imposto.ICMSUFDest;
    const int tamP = FpUsar_tcDe4 ? 7 : 5;
    auto no = CreateWriterElement(QStringLiteral("ICMSUFDest"));
    no->AppendChild(AppendTypedField(tcDe2, "NA03", "vBCUFDest", 1, 15, req, Valor(uf.vBCUFDest),
                                     "Valor da BC do ICMS na UF do destinatário"));
    // This base exists only from layout 4.00 on and has its place between vBCUFDest and
    // pFCPUFDest, which is why the condition sits in the middle of the sequence.
    if (FNFe->infNFe.Versao >= 4.00)
        no->AppendChild(AppendTypedField(tcDe2, "NA04", "vBCFCPUFDest", 1, 15, req,
                                         Valor(uf.vBCFCPUFDest),
                                         "Valor da BC FCP na UF do destinatário"));
    no->AppendChild(AppendTypedField(FormatoValor4ou2, "NA05", "pFCPUFDest", 1, tamP, req,
                                     Valor(uf.pFCPUFDest),
                                     "Percentual do ICMS relativo ao Fundo de Combate à Pobreza"));
    no->AppendChild(AppendTypedField(FormatoValor4ou2, "NA07", "pICMSUFDest", 1, tamP, req,
                                     Valor(uf.pICMSUFDest),
                                     "Alíquota interna da UF do destinatário"));
    // The interstate rate is one of a few fixed values with two decimals.
    no->AppendChild(AppendTypedField(tcDe2, "NA09", "pICMSInter", 1, 5, req, Valor(uf.pICMSInter),
                                     "Alíquota interestadual das UF envolvidas"));
    // The share percentage follows the configurable two or four decimals, unlike the interstate
    // rate just above.
    no->AppendChild(AppendTypedField(FormatoValor4ou2, "NA11", "pICMSInterPart", 1, tamP, req,
                                     Valor(uf.pICMSInterPart),
                                     "Percentual provisório de partilha entre os Estados"));
    no->AppendChild(AppendTypedField(tcDe2, "NA13", "vFCPUFDest", 1, 15, req, Valor(uf.vFCPUFDest),
                                     "Valor do ICMS relativo ao Fundo de Combate à Pobreza"));
    no->AppendChild(AppendTypedField(tcDe2, "NA15", "vICMSUFDest", 1, 15, req,
                                     Valor(uf.vICMSUFDest),
                                     "Valor do ICMS de partilha para a UF do destinatário"));
    no->AppendChild(AppendTypedField(tcDe2, "NA17", "vICMSUFRemet", 1, 15, req,
                                     Valor(uf.vICMSUFRemet),
                                     "Valor do ICMS de partilha para a UF do remetente"));
    return no;
}

// --- side groups of an item ------------------------------------------------------

namespace {

// obsCont or obsFisco of an item: the field name goes out as given, and is
// only checked.
TFisXmlElemento ObservacaoItem(TFisXmlWriter& w, const QString& tag, const QString& idCampo,
                               const QString& idTexto, const TobsItem& obs) {
    auto no = w.CreateWriterElement(tag);
    // The attribute is set directly, without AppendTypedField, so its length and presence are
    // checked by hand below.
    no->SetAttribute(QStringLiteral("xCampo"), obs.xCampo);
    // Trimming serves the checks only. A name of 20 characters with spaces around it passes and is
    // written with those spaces; 21 characters without them raise the alert, and a name of nothing
    // but spaces counts as missing.
    const QString campo = obs.xCampo.trimmed();
    if (campo.size() > 20)
        w.AddWriterAlert(idCampo, "xCampo", "Identificação do Campo", kTamanhoMaior);
    else if (campo.isEmpty())
        w.AddWriterAlert(idCampo, "xCampo", "Identificação do Campo", kNenhumValor);
    no->AppendChild(
        w.AppendTypedField(tcStr, idTexto, "xTexto", 1, 60, req, obs.xTexto, "Conteúdo do Campo"));
    return no;
}

} // namespace

// Only the texts decide whether the group exists: an observation with xCampo but no xTexto is
// ignored. The texts are not trimmed here, so one made of spaces counts as given.
TFisXmlElemento TNFeXmlWriter::GerarObsItem(int Idx) {
    const TDetCollectionItem& det = FNFe->Det[Idx];
    if (det.obsCont.xTexto.isEmpty() && det.obsFisco.xTexto.isEmpty())
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("obsItem"));
    // Tested again one by one, because the group exists as soon as either text is given and the
    // other must not appear as an empty element. obsCont goes before obsFisco.
    if (!det.obsCont.xTexto.isEmpty())
        no->AppendChild(GerarObsContItem(Idx));
    if (!det.obsFisco.xTexto.isEmpty())
        no->AppendChild(GerarObsFiscoItem(Idx));
    return no;
}

// Does not check whether there is an observation; GerarObsItem does that first. Called on its own
// for an item without one, it would still return an element and add an alert for the missing name.
TFisXmlElemento TNFeXmlWriter::GerarObsContItem(int Idx) {
    return ObservacaoItem(*this, QStringLiteral("obsCont"), "VA03", "VA04", FNFe->Det[Idx].obsCont);
}

TFisXmlElemento TNFeXmlWriter::GerarObsFiscoItem(int Idx) {
    return ObservacaoItem(*this, QStringLiteral("obsFisco"), "VA06", "VA07",
                          FNFe->Det[Idx].obsFisco);
}

// Always returns the group, zeros included, so the decision to include it lies with the caller.
TFisXmlElemento TNFeXmlWriter::GerarImpostoDevol(int Idx) {
    const TDetCollectionItem& det = FNFe->Det[Idx];
    auto no = CreateWriterElement(QStringLiteral("impostoDevol"));
    no->AppendChild(AppendTypedField(tcDe2, "UA02", "pDevol", 1, 5, req, Valor(det.pDevol),
                                     "Percentual da mercadoria devolvida"));
    // This IPI element is nested in impostoDevol and holds only the returned amount. It is
    // separate from the group built by GerarIPI and does not depend on the item's IPI situation
    // code.
    auto ipi = no->AppendChild(CreateWriterElement(QStringLiteral("IPI")));
    ipi->AppendChild(AppendTypedField(tcDe2, "UA04", "vIPIDevol", 1, 15, req, Valor(det.vIPIDevol),
                                      "Valor do IPI devolvido"));
    return no;
}

// Gives one gCred element per credit, in the order of the collection, and an empty list when the
// item has none.
TFisXmlNodes TNFeXmlWriter::GerarGCred(int Idx) {
    const TCredPresumidoCollection& creditos = FNFe->Det[Idx].Prod.CredPresumido;
    const int tamP = FpUsar_tcDe4 ? 7 : 5;
    TFisXmlNodes nos;
    nos.reserve(creditos.Count());
    for (int i = 0; i < creditos.Count(); ++i) {
        const TCredPresumidoCollectionItem& c = creditos[i];
        auto no = CreateWriterElement(QStringLiteral("gCred"));
        no->AppendChild(AppendTypedField(tcStr, "I05h", "cCredPresumido", 8, 10, req,
                                         c.cCredPresumido,
                                         "Código de Benefício Fiscal de Crédito Presumido"));
        no->AppendChild(AppendTypedField(FormatoValor4ou2, "I05i", "pCredPresumido", 1, tamP, req,
                                         c.pCredPresumido, "Percentual do Crédito Presumido"));
        no->AppendChild(AppendTypedField(tcDe2, "I05j", "vCredPresumido", 1, 15, req,
                                         c.vCredPresumido, "Valor do Crédito Presumido"));
        // Moving hands the element over to the list, so the fields have to be appended before this
        // point.
        nos.push_back(std::move(no));
    }
    // The limit is reported, not enforced: five credits give five elements and one alert. Testing
    // after the loop keeps it to a single alert per item.
    if (creditos.Count() > 4)
        AlertaOcorrencias("I05g", "gCred", "Grupo de informações sobre o Crédito Presumido", 4);
    return nos;
}

} // namespace velk
