// The NF-e document model: defaults of a fresh tree, the owning lists and the
// deep copy of every group.
#include "UFisNFe.h"
#include "UFisGerador.h"
#include "UFisObjectList.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace velk;

namespace {

// Tests the NF-e document tree, the owning list template under its collections, and the protocol
// record inside it. The list tests store an element type that counts its live instances, so a
// leaked or shared item shows up as a wrong count. The deep copy tests are driven by tables of
// named small changes: one helper builds a filled tree from such a table, and the tests then copy
// the tree, apply one change to the copy and compare both with a twin built separately. The order
// matters, because table entries index list items that must already exist.
std::string Std(const QString& s) {
    return s.toStdString();
}

// --- a list entry that counts its live copies --------------------------------------

struct Contado {
    // One counter for the whole program, shared by the list tests. Both constructors raise it and
    // the destructor lowers it, so at any moment it equals the number of existing objects,
    // provided it started from 0.
    static inline int Vivos = 0;
    int valor = 0;
    Contado() { ++Vivos; }
    // Written out because a defaulted copy constructor would not raise Vivos, while the destructor
    // would still lower it. Declaring it also suppresses the implicit move constructor, so a move
    // falls back to this copy and stays counted.
    Contado(const Contado& o) : valor(o.valor) { ++Vivos; }
    // Assignment creates and destroys nothing, so the default is right here: valor is copied and
    // Vivos stays as it is.
    Contado& operator=(const Contado&) = default;
    ~Contado() { --Vivos; }
    // Static members take no part in a defaulted comparison, so two objects are equal when their
    // valor is equal, whatever the counter says.
    bool operator==(const Contado&) const = default;
};

// Fixture for the tests that read Vivos. A test using Contado without it must not rely on the
// counter's absolute value.
class ListaContada : public ::testing::Test {
protected:
    // Starts each test from 0, so the expected counts below are absolute and do not depend on
    // which tests ran before.
    void SetUp() override { Contado::Vivos = 0; }
};

} // namespace

// The reference to the first item is used after the second one is added, so this also requires
// that growing the list does not move existing items: the addresses at index 0 and 1 must be those
// returned by New and Add.
TEST_F(ListaContada, NovoAcrescentaItensDistintosNaOrdem) {
    TFisObjectList<Contado> lista;
    Contado& a = lista.New();
    Contado& b = lista.Add();
    a.valor = 1;
    b.valor = 2;
    EXPECT_NE(&a, &b);
    ASSERT_EQ(lista.Count(), 2);
    EXPECT_EQ(&lista[0], &a);
    EXPECT_EQ(&lista.Items(1), &b);
    EXPECT_EQ(Contado::Vivos, 2);
}

TEST_F(ListaContada, SubstituirRemoverELimparLiberamOsItens) {
    {
        // The inner block ends the list's life before the last check of the test, which is how the
        // destructor gets tested.
        TFisObjectList<Contado> lista;
        lista.New().valor = 1;
        lista.New().valor = 2;
        auto terceiro = std::make_unique<Contado>();
        terceiro->valor = 3;
        // The address is taken before the move, because the unique_ptr is null afterwards. It
        // later proves that the list holds this very object and not a copy.
        Contado* endereco = terceiro.get();
        // The list takes ownership of the new item and destroys the one at index 0. Three objects
        // exist before the call, two in the list and one outside, and two remain.
        lista.SetItems(0, std::move(terceiro));
        EXPECT_EQ(Contado::Vivos, 2); // the first one is gone
        EXPECT_EQ(&lista[0], endereco);
        EXPECT_EQ(lista[1].valor, 2);

        // Insert puts a fresh item at index 1 and shifts the old one up, so values 3, 2 become 3,
        // 9, 2. Deleting index 1 then brings back 3, 2 and the count of two live objects.
        lista.Insert(1).valor = 9;
        ASSERT_EQ(lista.Count(), 3);
        EXPECT_EQ(lista[1].valor, 9);
        EXPECT_EQ(lista[2].valor, 2);
        lista.Delete(1);
        EXPECT_EQ(Contado::Vivos, 2);
        EXPECT_EQ(lista[1].valor, 2);

        lista.Clear();
        EXPECT_EQ(lista.Count(), 0);
        EXPECT_EQ(Contado::Vivos, 0);
        // Two items are added again after Clear so that the destructor has something to free.
        // Without them the final check for 0 would pass even if the destructor released nothing.
        lista.New();
        lista.New();
    }
    EXPECT_EQ(Contado::Vivos, 0); // freeing the list frees what it still holds
}

// Assign replaces the content instead of appending. With 3 source items and 5 old ones there are 8
// live objects. Afterwards there are 3 + 3 = 6, so the five old ones were freed and three new
// copies made.
TEST_F(ListaContada, AssignCopiaCadaItemELiberaOsAntigos) {
    TFisObjectList<Contado> origem;
    for (int v : {10, 20, 30})
        origem.New().valor = v;
    TFisObjectList<Contado> destino;
    for (int i = 0; i < 5; ++i)
        destino.New();
    ASSERT_EQ(Contado::Vivos, 8);

    destino.Assign(origem);
    EXPECT_EQ(Contado::Vivos, 6);
    ASSERT_EQ(destino.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(destino[i].valor, origem[i].valor);
        // Equal values at different addresses: the lists must not share items, otherwise both
        // would own and free the same object.
        EXPECT_NE(&destino[i], &origem[i]);
    }
    // The items live at different addresses, so this holds only if the list comparison looks at
    // values and not at pointers.
    EXPECT_TRUE(destino == origem);

    // An Assign that cleared the target before reading the source would end up with an empty list
    // here.
    destino.Assign(destino); // onto itself: kept as it was
    EXPECT_EQ(destino.Count(), 3);
    EXPECT_EQ(Contado::Vivos, 6);
}

TEST(ListaDoModelo, IndiceForaDosLimitesLevantaErro) {
    TFisObjectList<Contado> lista;
    lista.New();
    lista.New();
    // Each row pairs an operation with the exact message it must raise, including the offending
    // index. The lambdas capture the list by reference, so they have to run while it is alive.
    // Reading, writing and removing fail at Count, which is 2 here; the insert row goes one
    // further, to 3.
    const struct {
        const char* caso;
        std::function<void()> faz;
        const char* mensagem;
    } casos[] = {
        {"ler -1", [&] { lista.Items(-1); }, "Índice da lista fora dos limites (-1)"},
        {"ler Count", [&] { lista[2]; }, "Índice da lista fora dos limites (2)"},
        {"escrever Count", [&] { lista.SetItems(2, std::make_unique<Contado>()); },
         "Índice da lista fora dos limites (2)"},
        {"remover Count", [&] { lista.Delete(2); }, "Índice da lista fora dos limites (2)"},
        {"inserir Count + 1", [&] { lista.Insert(3); }, "Índice da lista fora dos limites (3)"},
        {"escrever nulo", [&] { lista.SetItems(0, nullptr); },
         "Item nulo não pode entrar na lista"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        try {
            c.faz();
            // Reached when the call returns normally. It records a failure without leaving the
            // test, so the remaining rows still run.
            ADD_FAILURE() << "no exception";
        } catch (const EFisException& e) {
            // Converting to std::string makes this a comparison of UTF-8 text; comparing two char
            // pointers would compare addresses instead.
            EXPECT_EQ(Std(e.Mensagem()), c.mensagem);
        }
    }
    // The rejected calls must leave the list as it was, so both items are still there after the
    // six attempts.
    EXPECT_EQ(lista.Count(), 2);
}

// --- fresh tree -------------------------------------------------------------------

TEST(NFeModelo, DocumentoNovoTemOsPadroes) {
    // Pins the values a document has before anyone fills it in. Code that builds a document may
    // leave these fields alone, so changing a default changes its result without any error.
    TNFe nfe;
    EXPECT_EQ(nfe.infNFe.Versao, 0.0);
    EXPECT_EQ(Std(nfe.Emit.EnderEmit.xPais), "BRASIL");
    EXPECT_EQ(nfe.Emit.EnderEmit.cPais, 1058);
    EXPECT_EQ(Std(nfe.Dest.EnderDest.xPais), "BRASIL");
    EXPECT_EQ(nfe.Dest.EnderDest.cPais, 1058);
    EXPECT_EQ(nfe.Emit.CRT, crtRegimeNormal);
    // Unlike the addresses of Emit and Dest, which start as BRASIL with code 1058, these two
    // groups start without a country. Code that fills them has to set it.
    EXPECT_EQ(nfe.Retirada.cPais, 0);
    EXPECT_TRUE(nfe.Retirada.xPais.isEmpty());
    EXPECT_EQ(nfe.Entrega.cPais, 0);
    EXPECT_TRUE(nfe.Entrega.xPais.isEmpty());

    EXPECT_EQ(nfe.Ide.tpNF, tnEntrada);
    // A fresh document is already in the production environment, so code meant for another one has
    // to set tpAmb itself.
    EXPECT_EQ(nfe.Ide.tpAmb, taProducao);
    EXPECT_EQ(nfe.Ide.tpImp, tiSemGeracao);
    EXPECT_EQ(nfe.Ide.tpEmis, teNormal);
    EXPECT_EQ(nfe.Ide.modelo, 0);
    EXPECT_EQ(nfe.Ide.dEmi, 0.0);

    // pag is a list that also carries a field of its own, vTroco, so both parts need a default
    // here and both have to be carried over by a copy.
    EXPECT_EQ(nfe.pag.Count(), 0);
    EXPECT_TRUE(nfe.pag.vTroco.EhZero());
    EXPECT_EQ(nfe.Transp.modFrete, mfContaEmitente);
    EXPECT_EQ(nfe.agropecuario.guiaTransito.tpGuia, tpgNenhum);
    EXPECT_TRUE(nfe.Total.ICMSTot.vNF.EhZero());
    EXPECT_EQ(nfe.Total.vNFTot, 0.0);

    // The protocol record provides its generator from the start: Gerador() can be called on a new
    // document and its output is empty.
    EXPECT_TRUE(nfe.procNFe.nProt.isEmpty());
    EXPECT_TRUE(nfe.procNFe.Gerador().ArquivoFormatoXML.isEmpty());
    EXPECT_TRUE(nfe.signature.DigestValue().isEmpty());
}

TEST(NFeModelo, ColecoesNascemVazias) {
    TNFe nfe;
    // Several collections exist only inside an item, so one item is created first and its product
    // is reached through a reference.
    TDetCollectionItem& det = nfe.Det.New();
    TProd& prod = det.Prod;
    // The counts are taken while the table is being built, and two rows add an entry to reach the
    // list nested in it. Braced initializers run from top to bottom, so Prod.DI is counted before
    // the DI.adi row adds to it, and Transp.Vol before Vol.Lacres. Swapping either pair would give
    // 1 instead of 0.
    const struct {
        const char* colecao;
        int count;
    } casos[] = {
        {"Ide.NFref", nfe.Ide.NFref.Count()},
        {"Ide.gCompraGov.refDFeAnt", nfe.Ide.gCompraGov.refDFeAnt.Count()},
        {"Ide.gPagAntecipado.refNFe", nfe.Ide.gPagAntecipado.refNFe.Count()},
        {"autXML", nfe.autXML.Count()},
        {"Prod.NVE", prod.NVE.Count()},
        {"Prod.DI", prod.DI.Count()},
        {"DI.adi", prod.DI.New().adi.Count()},
        {"Prod.detExport", prod.detExport.Count()},
        {"Prod.rastro", prod.rastro.Count()},
        {"Prod.med", prod.med.Count()},
        {"Prod.arma", prod.arma.Count()},
        {"Prod.comb.origComb", prod.comb.origComb.Count()},
        {"Prod.CredPresumido", prod.CredPresumido.Count()},
        {"Transp.Vol", nfe.Transp.Vol.Count()},
        {"Vol.Lacres", nfe.Transp.Vol.New().Lacres.Count()},
        {"Transp.Reboque", nfe.Transp.Reboque.Count()},
        {"Cobr.Dup", nfe.Cobr.Dup.Count()},
        {"pag", nfe.pag.Count()},
        {"InfAdic.obsCont", nfe.InfAdic.obsCont.Count()},
        {"InfAdic.obsFisco", nfe.InfAdic.obsFisco.Count()},
        {"InfAdic.procRef", nfe.InfAdic.procRef.Count()},
        {"cana.fordia", nfe.cana.fordia.Count()},
        {"cana.deduc", nfe.cana.deduc.Count()},
        {"agropecuario.defensivo", nfe.agropecuario.defensivo.Count()},
    };
    for (const auto& c : casos)
        EXPECT_EQ(c.count, 0) << c.colecao;
    // The single item is the one created above; reading the other collections must not have added
    // any.
    EXPECT_EQ(nfe.Det.Count(), 1);
}

TEST(NFeModelo, ItemNovoTemProdutoEImpostosVazios) {
    TNFe nfe;
    const TDetCollectionItem& det = nfe.Det.New();
    // Most enumerations here start on a member that stands for no choice, while ICMS.orig starts
    // on a real value, oeNacional. An origin that was never set therefore cannot be told from a
    // national one.
    EXPECT_EQ(det.Prod.indEscala, ieNenhum);
    EXPECT_EQ(det.Prod.indBemMovelUsado, tieNenhum);
    EXPECT_TRUE(det.Prod.cProd.isEmpty());
    EXPECT_EQ(det.Prod.vUnCom, 0.0);
    const TImposto& imp = det.Imposto;
    EXPECT_EQ(imp.ICMS.indDeduzDeson, tieNenhum);
    EXPECT_EQ(imp.ICMS.CST, cstVazio);
    EXPECT_EQ(imp.ICMS.CSOSN, csosnVazio);
    EXPECT_EQ(imp.ICMS.orig, oeNacional);
    EXPECT_EQ(imp.IBSCBS.CST, cstNenhum);
    EXPECT_EQ(imp.IBSCBS.gIBSCBS.gIBSUF.gDif.pDif, 0.0);
    EXPECT_EQ(imp.IBSCBS.gIBSCBS.gIBSUF.gDif.vDif, 0.0);
    EXPECT_TRUE(imp.ICMS.vBC.EhZero());
}

TEST(NFeModelo, NFrefNovoTemOsTresGruposVazios) {
    TNFe nfe;
    const TNFrefCollectionItem& ref = nfe.Ide.NFref.New();
    // RefNF and RefNFP are compared as whole groups with a value-initialized one, so a field added
    // to them later is covered as long as their operator== includes it. RefECF is checked through
    // its model alone.
    EXPECT_EQ(ref.RefNF, TRefNF{});
    EXPECT_EQ(ref.RefECF.modelo, ECFModRefVazio);
    EXPECT_EQ(ref.RefNFP, TRefNFP{});
}

TEST(NFeModelo, PagamentoNovoSemIndicadorNemBandeira) {
    TNFe nfe;
    const TpagCollectionItem& pag = nfe.pag.New();
    EXPECT_EQ(pag.indPag, ipNenhum);
    // An unset card brand has ordinal 255, not 0, and its text form must be empty. Code that
    // converts or stores the brand has to be able to carry that value.
    EXPECT_EQ(static_cast<int>(pag.tBand), 255);
    EXPECT_TRUE(BandeiraCartaoParaTexto(pag.tBand).isEmpty());
    EXPECT_TRUE(pag.vPag.EhZero());
}

TEST(NFeModelo, CombDescricao) {
    // A code of one digit is looked up as if it had a leading zero, so "2" gives the same text as
    // "02". A code without a description comes back unchanged and unpadded: "19", "0", "AB" and
    // the empty string.
    const struct {
        const char* tpComb;
        const char* descricao;
    } casos[] = {
        {"02", "02 - GASOLINA"},
        {"2", "02 - GASOLINA"},
        {"1", "01 - ALCOOL"},
        {"11", "11 - VIDE/CAMPO/OBSERVACAO"},
        {"18", "18 - GASOLINA/ELETRICO"},
        {"19", "19"},
        {"0", "0"},
        {"", ""},
        {"AB", "AB"},
    };
    for (const auto& c : casos) {
        TveicProd veic;
        veic.tpComb = QString::fromUtf8(c.tpComb);
        EXPECT_EQ(Std(veic.CombDescricao()), c.descricao) << c.tpComb;
    }
}

// --- deep copy -----------------------------------------------------------------------

namespace {

// The overloads of Mais give each field type a change that operator== can see. They take non-const
// references, so a field binds only to the overload of its own type and an int never slips into
// the double version. Applied twice to an empty string this gives "x" and then "xx".
void Mais(QString& s) {
    s += u'x';
}
void Mais(int& i) {
    ++i;
}
void Mais(double& d) {
    // 1.25 is exactly representable in binary, so repeating the change on two trees gives
    // identical doubles and exact comparison works.
    d += 1.25;
}
void Mais(Currency& c) {
    c += Currency::DeEscalado(12345);
}
// Another identifier of the enumeration (its ordinals 0 and 1 both exist).
template <typename E> void Troca(E& e) {
    // Ordinal 0 becomes 1 and anything else becomes 0, so the result always differs from the
    // input. Two calls can lead back to the start: 0, 1, 0. That is fine here, since a changed
    // copy is compared with the tree after one call, not with a fresh one.
    e = static_cast<E>(e == 0 ? 1 : 0);
}

// A named change to a document. The name goes into the failure trace and tells which group was not
// copied or compared.
struct Mudanca {
    const char* grupo;
    std::function<void(TNFe&)> muda;
};

// One change in every group and collection item of the tree; the items are
// those Preenche creates.
const std::vector<Mudanca>& Mudancas() {
    // Built once and returned by reference. The indexes used here, such as Det[1], refDFeAnt[1],
    // pag[1] and Vol[1].Lacres[2], must exist by the time an entry runs, since the list raises an
    // error outside its limits. A new group needs a row here and, if it sits in a collection, an
    // item in Preenche; without the row, a copy that forgets it goes unnoticed.
    static const std::vector<Mudanca> lista{
        {"infNFe", [](TNFe& n) { Mais(n.infNFe.Versao); }},
        {"Ide", [](TNFe& n) { Mais(n.Ide.natOp); }},
        {"Ide.dPrevEntrega", [](TNFe& n) { Mais(n.Ide.dPrevEntrega); }},
        {"Ide.cMunFGIBS", [](TNFe& n) { Mais(n.Ide.cMunFGIBS); }},
        {"Ide.NFref", [](TNFe& n) { Mais(n.Ide.NFref[0].refNFe); }},
        {"Ide.NFref.RefNF", [](TNFe& n) { Mais(n.Ide.NFref[0].RefNF.nNF); }},
        {"Ide.NFref.RefECF", [](TNFe& n) { Mais(n.Ide.NFref[0].RefECF.nCOO); }},
        {"Ide.NFref.RefNFP", [](TNFe& n) { Mais(n.Ide.NFref[0].RefNFP.IE); }},
        {"Ide.gCompraGov", [](TNFe& n) { Mais(n.Ide.gCompraGov.pRedutor); }},
        {"Ide.gCompraGov.refDFeAnt",
         [](TNFe& n) { Mais(n.Ide.gCompraGov.refDFeAnt[1].refDFEChave); }},
        {"Ide.gPagAntecipado.refNFe",
         [](TNFe& n) { Mais(n.Ide.gPagAntecipado.refNFe[0].refDFEChave); }},
        {"Emit", [](TNFe& n) { Mais(n.Emit.xNome); }},
        {"Emit.EnderEmit", [](TNFe& n) { Mais(n.Emit.EnderEmit.xLgr); }},
        {"Avulsa", [](TNFe& n) { Mais(n.Avulsa.vDAR); }},
        {"Dest", [](TNFe& n) { Mais(n.Dest.xNome); }},
        {"Dest.EnderDest", [](TNFe& n) { Mais(n.Dest.EnderDest.xMun); }},
        {"Retirada", [](TNFe& n) { Mais(n.Retirada.xNome); }},
        {"Entrega", [](TNFe& n) { Mais(n.Entrega.Email); }},
        {"autXML", [](TNFe& n) { Mais(n.autXML[0].CNPJCPF); }},
        {"Det", [](TNFe& n) { Mais(n.Det[1].infAdProd); }},
        {"Det.vItem", [](TNFe& n) { Mais(n.Det[0].vItem); }},
        {"Det.obsCont", [](TNFe& n) { Mais(n.Det[0].obsCont.xTexto); }},
        {"Det.obsFisco", [](TNFe& n) { Mais(n.Det[0].obsFisco.xCampo); }},
        {"Det.DFeReferenciado", [](TNFe& n) { Mais(n.Det[0].DFeReferenciado.nItem); }},
        {"Prod", [](TNFe& n) { Mais(n.Det[0].Prod.vUnCom); }},
        {"Prod.NVE", [](TNFe& n) { Mais(n.Det[0].Prod.NVE[0].NVE); }},
        {"Prod.DI", [](TNFe& n) { Mais(n.Det[0].Prod.DI[0].nDi); }},
        {"Prod.DI.adi", [](TNFe& n) { Mais(n.Det[0].Prod.DI[0].adi[0].vDescDI); }},
        {"Prod.detExport", [](TNFe& n) { Mais(n.Det[0].Prod.detExport[0].qExport); }},
        {"Prod.rastro", [](TNFe& n) { Mais(n.Det[0].Prod.rastro[0].dVal); }},
        {"Prod.veicProd", [](TNFe& n) { Mais(n.Det[0].Prod.veicProd.chassi); }},
        {"Prod.med", [](TNFe& n) { Mais(n.Det[0].Prod.med[0].vPMC); }},
        {"Prod.arma", [](TNFe& n) { Mais(n.Det[0].Prod.arma[0].nSerie); }},
        {"Prod.comb", [](TNFe& n) { Mais(n.Det[0].Prod.comb.pBio); }},
        {"Prod.comb.CIDE", [](TNFe& n) { Mais(n.Det[0].Prod.comb.CIDE.vCIDE); }},
        {"Prod.comb.ICMS", [](TNFe& n) { Mais(n.Det[0].Prod.comb.ICMS.vICMS); }},
        {"Prod.comb.ICMSInter", [](TNFe& n) { Mais(n.Det[0].Prod.comb.ICMSInter.vICMSSTDest); }},
        {"Prod.comb.ICMSCons", [](TNFe& n) { Mais(n.Det[0].Prod.comb.ICMSCons.UFcons); }},
        {"Prod.comb.encerrante", [](TNFe& n) { Mais(n.Det[0].Prod.comb.encerrante.nBico); }},
        {"Prod.comb.origComb", [](TNFe& n) { Mais(n.Det[0].Prod.comb.origComb[0].pOrig); }},
        {"Prod.CredPresumido",
         [](TNFe& n) { Mais(n.Det[0].Prod.CredPresumido[0].vCredPresumido); }},
        {"Prod.tpCredPresIBSZFM", [](TNFe& n) { Troca(n.Det[0].Prod.tpCredPresIBSZFM); }},
        {"Prod.indBemMovelUsado", [](TNFe& n) { Troca(n.Det[0].Prod.indBemMovelUsado); }},
        {"Imposto", [](TNFe& n) { Mais(n.Det[0].Imposto.vTotTrib); }},
        {"Imposto.ICMS", [](TNFe& n) { Mais(n.Det[0].Imposto.ICMS.vICMSMonoRet); }},
        {"Imposto.IPI", [](TNFe& n) { Mais(n.Det[0].Imposto.IPI.vIPI); }},
        {"Imposto.II", [](TNFe& n) { Mais(n.Det[0].Imposto.II.vIOF); }},
        {"Imposto.PIS", [](TNFe& n) { Mais(n.Det[0].Imposto.PIS.vPIS); }},
        {"Imposto.PISST", [](TNFe& n) { Mais(n.Det[0].Imposto.PISST.vPIS); }},
        {"Imposto.COFINS", [](TNFe& n) { Mais(n.Det[0].Imposto.COFINS.vBCProd); }},
        {"Imposto.COFINSST", [](TNFe& n) { Mais(n.Det[0].Imposto.COFINSST.vCOFINS); }},
        {"Imposto.ISSQN", [](TNFe& n) { Mais(n.Det[0].Imposto.ISSQN.nProcesso); }},
        {"Imposto.ICMSUFDest", [](TNFe& n) { Mais(n.Det[0].Imposto.ICMSUFDest.vICMSUFRemet); }},
        {"Imposto.ISel", [](TNFe& n) { Mais(n.Det[0].Imposto.ISel.vIS); }},
        {"IBSCBS", [](TNFe& n) { Mais(n.Det[0].Imposto.IBSCBS.cClassTrib); }},
        {"IBSCBS.indDoacao", [](TNFe& n) { Troca(n.Det[0].Imposto.IBSCBS.indDoacao); }},
        {"gIBSCBS", [](TNFe& n) { Mais(n.Det[0].Imposto.IBSCBS.gIBSCBS.vBC); }},
        {"gIBSUF", [](TNFe& n) { Mais(n.Det[0].Imposto.IBSCBS.gIBSCBS.gIBSUF.pIBSUF); }},
        {"gIBSUF.gDif", [](TNFe& n) { Mais(n.Det[0].Imposto.IBSCBS.gIBSCBS.gIBSUF.gDif.vDif); }},
        {"gIBSUF.gDevTrib",
         [](TNFe& n) { Mais(n.Det[0].Imposto.IBSCBS.gIBSCBS.gIBSUF.gDevTrib.vDevTrib); }},
        {"gIBSUF.gRed",
         [](TNFe& n) { Mais(n.Det[0].Imposto.IBSCBS.gIBSCBS.gIBSUF.gRed.pAliqEfet); }},
        {"gIBSMun", [](TNFe& n) { Mais(n.Det[0].Imposto.IBSCBS.gIBSCBS.gIBSMun.vIBSMun); }},
        {"gIBSMun.gDif", [](TNFe& n) { Mais(n.Det[0].Imposto.IBSCBS.gIBSCBS.gIBSMun.gDif.pDif); }},
        {"gCBS", [](TNFe& n) { Mais(n.Det[0].Imposto.IBSCBS.gIBSCBS.gCBS.vCBS); }},
        {"gCBS.gRed", [](TNFe& n) { Mais(n.Det[0].Imposto.IBSCBS.gIBSCBS.gCBS.gRed.pRedAliq); }},
        {"gCBS.gALCZFMCBS",
         [](TNFe& n) { Mais(n.Det[0].Imposto.IBSCBS.gIBSCBS.gCBS.gALCZFMCBS.nProcSuframa); }},
        {"gTribRegular",
         [](TNFe& n) { Mais(n.Det[0].Imposto.IBSCBS.gIBSCBS.gTribRegular.vTribRegCBS); }},
        {"gTribCompraGov",
         [](TNFe& n) { Mais(n.Det[0].Imposto.IBSCBS.gIBSCBS.gTribCompraGov.vTribIBSMun); }},
        {"gIBSCBSMono", [](TNFe& n) { Mais(n.Det[0].Imposto.IBSCBS.gIBSCBSMono.vTotCBSMonoItem); }},
        {"gMonoPadrao",
         [](TNFe& n) { Mais(n.Det[0].Imposto.IBSCBS.gIBSCBSMono.gMonoPadrao.vIBSMono); }},
        {"gMonoReten",
         [](TNFe& n) { Mais(n.Det[0].Imposto.IBSCBS.gIBSCBSMono.gMonoReten.vCBSMonoReten); }},
        {"gMonoRet",
         [](TNFe& n) { Mais(n.Det[0].Imposto.IBSCBS.gIBSCBSMono.gMonoRet.qBCMonoRet); }},
        {"gMonoDif", [](TNFe& n) { Mais(n.Det[0].Imposto.IBSCBS.gIBSCBSMono.gMonoDif.pDifCBS); }},
        {"gTransfCred", [](TNFe& n) { Mais(n.Det[0].Imposto.IBSCBS.gTransfCred.vCBS); }},
        {"gAjusteCompet", [](TNFe& n) { Mais(n.Det[0].Imposto.IBSCBS.gAjusteCompet.competApur); }},
        {"gEstornoCred", [](TNFe& n) { Mais(n.Det[0].Imposto.IBSCBS.gEstornoCred.vIBSEstCred); }},
        {"gCredPresOper", [](TNFe& n) { Mais(n.Det[0].Imposto.IBSCBS.gCredPresOper.vBCCredPres); }},
        {"gCredPresOper.gIBSCredPres",
         [](TNFe& n) { Mais(n.Det[0].Imposto.IBSCBS.gCredPresOper.gIBSCredPres.vCredPres); }},
        {"gCredPresOper.gCBSCredPres",
         [](TNFe& n) {
             // The row above changes vCredPres of the IBS group and this one a different field of
             // the CBS group, so a copy that mixed up the two siblings would not compare equal.
             Mais(n.Det[0].Imposto.IBSCBS.gCredPresOper.gCBSCredPres.vCredPresCondSus);
         }},
        {"gCredPresIBSZFM",
         [](TNFe& n) { Mais(n.Det[0].Imposto.IBSCBS.gCredPresIBSZFM.vCredPresIBSZFM); }},
        {"Total", [](TNFe& n) { Mais(n.Total.vNFTot); }},
        {"Total.ICMSTot", [](TNFe& n) { Mais(n.Total.ICMSTot.vNF); }},
        {"Total.ISSQNtot", [](TNFe& n) { Mais(n.Total.ISSQNtot.dCompet); }},
        {"Total.retTrib", [](TNFe& n) { Mais(n.Total.retTrib.vRetPrev); }},
        {"Total.ISTot", [](TNFe& n) { Mais(n.Total.ISTot.vIS); }},
        {"Total.IBSCBSTot", [](TNFe& n) { Mais(n.Total.IBSCBSTot.vBCIBSCBS); }},
        {"IBSCBSTot.gIBS", [](TNFe& n) { Mais(n.Total.IBSCBSTot.gIBS.vCredPresCondSus); }},
        {"IBSCBSTot.gIBS.gIBSUFTot",
         [](TNFe& n) { Mais(n.Total.IBSCBSTot.gIBS.gIBSUFTot.vIBSUF); }},
        {"IBSCBSTot.gIBS.gIBSMunTot",
         [](TNFe& n) { Mais(n.Total.IBSCBSTot.gIBS.gIBSMunTot.vDevTrib); }},
        {"IBSCBSTot.gCBS", [](TNFe& n) { Mais(n.Total.IBSCBSTot.gCBS.vCBS); }},
        {"IBSCBSTot.gMono", [](TNFe& n) { Mais(n.Total.IBSCBSTot.gMono.vCBSMonoRet); }},
        {"IBSCBSTot.gEstornoCred",
         [](TNFe& n) { Mais(n.Total.IBSCBSTot.gEstornoCred.vCBSEstCred); }},
        {"Transp", [](TNFe& n) { Mais(n.Transp.balsa); }},
        {"Transp.Transporta", [](TNFe& n) { Mais(n.Transp.Transporta.xEnder); }},
        {"Transp.retTransp", [](TNFe& n) { Mais(n.Transp.retTransp.vICMSRet); }},
        {"Transp.veicTransp", [](TNFe& n) { Mais(n.Transp.veicTransp.placa); }},
        {"Transp.Vol", [](TNFe& n) { Mais(n.Transp.Vol[1].pesoB); }},
        {"Transp.Vol.Lacres", [](TNFe& n) { Mais(n.Transp.Vol[1].Lacres[2].nLacre); }},
        {"Transp.Reboque", [](TNFe& n) { Mais(n.Transp.Reboque[0].RNTC); }},
        {"Cobr.Fat", [](TNFe& n) { Mais(n.Cobr.Fat.vLiq); }},
        {"Cobr.Dup", [](TNFe& n) { Mais(n.Cobr.Dup[0].dVenc); }},
        {"pag", [](TNFe& n) { Mais(n.pag.vTroco); }},
        {"pag.item", [](TNFe& n) { Mais(n.pag[1].idTermPag); }},
        {"infIntermed", [](TNFe& n) { Mais(n.infIntermed.idCadIntTran); }},
        {"InfAdic", [](TNFe& n) { Mais(n.InfAdic.infCpl); }},
        {"InfAdic.obsCont", [](TNFe& n) { Mais(n.InfAdic.obsCont[0].xTexto); }},
        {"InfAdic.obsFisco", [](TNFe& n) { Mais(n.InfAdic.obsFisco[0].xCampo); }},
        {"InfAdic.procRef", [](TNFe& n) { Mais(n.InfAdic.procRef[0].nProc); }},
        {"exporta", [](TNFe& n) { Mais(n.exporta.xLocDespacho); }},
        {"compra", [](TNFe& n) { Mais(n.compra.xCont); }},
        {"cana", [](TNFe& n) { Mais(n.cana.qTotGer); }},
        {"cana.fordia", [](TNFe& n) { Mais(n.cana.fordia[0].qtde); }},
        {"cana.deduc", [](TNFe& n) { Mais(n.cana.deduc[0].vDed); }},
        {"infNFeSupl", [](TNFe& n) { Mais(n.infNFeSupl.urlChave); }},
        {"signature",
         [](TNFe& n) { n.signature.SetDigestValue(n.signature.DigestValue() + u'x'); }},
        {"signature.IdSignatureValue",
         [](TNFe& n) { n.signature.SetIdSignatureValue(n.signature.IdSignatureValue() + u'x'); }},
        {"procNFe", [](TNFe& n) { Mais(n.procNFe.nProt); }},
        {"procNFe.XML_prot", [](TNFe& n) { Mais(n.procNFe.XML_prot); }},
        {"infRespTec", [](TNFe& n) { Mais(n.infRespTec.idCSRT); }},
        {"agropecuario.defensivo", [](TNFe& n) { Mais(n.agropecuario.defensivo[0].CPFRespTec); }},
        {"agropecuario.guiaTransito", [](TNFe& n) { Mais(n.agropecuario.guiaTransito.nGuia); }},
        {"infPAA", [](TNFe& n) { Mais(n.infPAA.Exponent); }},
    };
    return lista;
}

// Changes of the number of items: a copy's lists are its own.
const std::vector<Mudanca>& MudancasDeLista() {
    // Kept apart from the other table because Preenche must not apply these: after pag.Delete, for
    // instance, pag[1] would no longer exist. The last row leaves the count at 3, but the fresh
    // item lacks the nItem of 3 that Preenche gave to the one it replaces, so the trees still
    // differ.
    static const std::vector<Mudanca> lista{
        {"Det.New", [](TNFe& n) { n.Det.New(); }},
        {"pag.Delete", [](TNFe& n) { n.pag.Delete(0); }},
        {"Vol.Lacres.Clear", [](TNFe& n) { n.Transp.Vol[0].Lacres.Clear(); }},
        {"DI.adi.New", [](TNFe& n) { n.Det[0].Prod.DI[0].adi.New(); }},
        {"refNFe.New", [](TNFe& n) { n.Ide.gPagAntecipado.refNFe.New(); }},
        {"Det.SetItems",
         [](TNFe& n) { n.Det.SetItems(2, std::make_unique<TDetCollectionItem>()); }},
    };
    return lista;
}

// Three items (the first with one entry in every product list), two payments,
// two volumes of three seals, one entry in every other list, and every change
// of the table applied once.
void Preenche(TNFe& n) {
    n.Ide.NFref.New();
    // Two entries, because the table of changes addresses index 1; changing a later entry also
    // shows that a copy goes beyond the first.
    n.Ide.gCompraGov.refDFeAnt.New();
    n.Ide.gCompraGov.refDFeAnt.New();
    n.Ide.gPagAntecipado.refNFe.New();
    n.autXML.Add();
    // The numbers 1 to 3 make the items distinguishable, so a copy in the wrong order is noticed.
    for (int i = 0; i < 3; ++i)
        n.Det.New().Prod.nItem = i + 1;
    TProd& prod = n.Det[0].Prod;
    prod.NVE.New();
    // New returns the entry it created, so the nested adi goes into that same DI entry. The change
    // for Prod.DI.adi depends on both.
    prod.DI.New().adi.New();
    prod.detExport.New();
    prod.rastro.New();
    prod.med.New();
    prod.arma.New();
    prod.comb.origComb.New();
    prod.CredPresumido.New();
    for (int v = 0; v < 2; ++v) {
        TVolCollectionItem& vol = n.Transp.Vol.New();
        // The seals are numbered 0, 1, 2 in the first volume and 10, 11, 12 in the second, so each
        // is unique in the tree. The table then appends an x to the last one, making it "12x"; the
        // tests that look for "1" and "10" use seals it leaves alone.
        for (int l = 0; l < 3; ++l)
            vol.Lacres.New().nLacre = QString::number(v * 10 + l);
    }
    n.Transp.Reboque.New();
    n.Cobr.Dup.New();
    // Each payment gets a different field set, so swapping the two in a copy would show.
    n.pag.New().tBand = bcElo;
    n.pag.New().tPag = fpPagamentoInstantaneo;
    n.InfAdic.obsCont.New();
    n.InfAdic.obsFisco.New();
    n.InfAdic.procRef.New();
    n.cana.fordia.New();
    n.cana.deduc.New();
    n.agropecuario.defensivo.New();
    // Has to come last, since the changes index the items created above. Afterwards the changed
    // fields differ from their defaults, so a group that Assign skips makes the copy unequal to
    // its source.
    for (const Mudanca& m : Mudancas())
        m.muda(n);
}

} // namespace

TEST(NFeModelo, AssignCopiaTodosOsGruposSemCompartilhar) {
    TNFe original;
    Preenche(original);
    TNFe esperado; // built apart, so it shares nothing with either tree
    Preenche(esperado);
    // Shows that Preenche gives the same tree each time. The check after it guards against an
    // operator== that calls everything equal, which would make the rest of the test meaningless.
    ASSERT_TRUE(original == esperado);
    ASSERT_FALSE(original == TNFe());

    std::vector<Mudanca> todas = Mudancas();
    // Both iterators must come from the same vector. They do because MudancasDeLista returns a
    // reference to its static table; returning by value would pair iterators of two temporaries.
    todas.insert(todas.end(), MudancasDeLista().begin(), MudancasDeLista().end());
    for (const Mudanca& m : todas) {
        SCOPED_TRACE(m.grupo);
        // A new copy for each change, so that changes do not pile up and a failure points to a
        // single group.
        TNFe copia;
        // Five stale items in the target, against three in the source: the equality check after
        // Assign fails if any of them survives.
        for (int i = 0; i < 5; ++i)
            copia.Det.New();
        copia.Assign(original);
        ASSERT_TRUE(copia == original);
        // This is the second application of a table change: natOp, for example, is "x" in the
        // original and becomes "xx" in the copy. If the two trees shared the group, the original
        // would change too and no longer match esperado.
        m.muda(copia);
        EXPECT_FALSE(copia == original);   // the change shows in the copy...
        EXPECT_TRUE(original == esperado); // ...and nowhere else
    }
}

TEST(NFeModelo, AssignDeTresItensSobreCincoDeixaTres) {
    TNFe origem;
    Preenche(origem);
    TNFe destino;
    // The target starts with more items than the source but, just below, with fewer payments: Det
    // has to shrink from 5 to 3 while pag grows from 1 to 2.
    for (int i = 0; i < 5; ++i)
        destino.Det.New().Prod.xProd = QStringLiteral("velho");
    destino.pag.New();
    destino.Assign(origem);

    ASSERT_EQ(destino.Det.Count(), 3);
    ASSERT_EQ(destino.pag.Count(), 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(destino.Det[i].Prod.nItem, i + 1);
        EXPECT_NE(&destino.Det[i], &origem.Det[i]);
    }
    // The change given belongs to the pag object itself, not to an item, so copying the list
    // entries alone would lose it.
    EXPECT_EQ(destino.pag.vTroco, origem.pag.vTroco);
    EXPECT_EQ(destino.pag[0].tBand, bcElo);
    EXPECT_EQ(destino.pag[1].tPag, fpPagamentoInstantaneo);
    ASSERT_EQ(destino.Transp.Vol.Count(), 2);
    for (int v = 0; v < 2; ++v) {
        ASSERT_EQ(destino.Transp.Vol[v].Lacres.Count(), 3);
        // The nested lists are checked by address as well: a copy of the volumes that still
        // pointed at the source's seals would have equal values but shared items.
        EXPECT_NE(&destino.Transp.Vol[v].Lacres[0], &origem.Transp.Vol[v].Lacres[0]);
    }
    EXPECT_EQ(Std(destino.Transp.Vol[0].Lacres[1].nLacre), "1");
    EXPECT_EQ(Std(destino.Transp.Vol[1].Lacres[0].nLacre), "10");
    EXPECT_EQ(destino.Ide.gCompraGov.refDFeAnt.Count(), 2);
    EXPECT_NE(&destino.Ide.gCompraGov.refDFeAnt[0], &origem.Ide.gCompraGov.refDFeAnt[0]);
    EXPECT_NE(&destino.Ide.gPagAntecipado.refNFe[0], &origem.Ide.gPagAntecipado.refNFe[0]);
}

TEST(NFeModelo, AssignSobreSiMesmoMantemODocumento) {
    TNFe nfe;
    Preenche(nfe);
    // Another name for the same object, so Assign receives itself as source. Each list and nested
    // group in the tree meets the same situation on the way down.
    TNFe& mesmo = nfe;
    nfe.Assign(mesmo);
    // The document is both source and target, so nothing untouched is left to compare with; a twin
    // filled in the same way takes that role.
    TNFe esperado;
    Preenche(esperado);
    EXPECT_TRUE(nfe == esperado);
}

TEST(NFeModelo, SubstituirItemDoDocumentoLiberaOAnterior) {
    TNFe nfe;
    nfe.Det.New().Prod.xProd = QStringLiteral("primeiro");
    nfe.Det.New().Prod.xProd = QStringLiteral("segundo");
    auto terceiro = std::make_unique<TDetCollectionItem>();
    terceiro->Prod.xProd = QStringLiteral("terceiro");
    terceiro->Prod.DI.New().adi.New(); // nested lists go with it
    // Ownership passes to the document, and the item called primeiro is destroyed. The count stays
    // at 2 and the neighbour keeps its position.
    nfe.Det.SetItems(0, std::move(terceiro));
    ASSERT_EQ(nfe.Det.Count(), 2);
    EXPECT_EQ(Std(nfe.Det[0].Prod.xProd), "terceiro");
    EXPECT_EQ(Std(nfe.Det[1].Prod.xProd), "segundo");
    // Removes the item called segundo, leaving the replacement alone in the list. The payment
    // added next exists just so that Clear has something to release.
    nfe.Det.Delete(1);
    nfe.pag.New();
    nfe.pag.Clear();
    EXPECT_EQ(nfe.Det.Count(), 1);
    EXPECT_EQ(nfe.pag.Count(), 0);
    // the sanitizer build reports the first and second items if they leak
}

// --- protocol record -------------------------------------------------------------------

namespace {

// The same idea as Mudanca, but working on the protocol record directly, so it can be tested
// without a document around it.
struct MudancaProc {
    const char* campo;
    std::function<void(TProcNFe&)> muda;
};

// One row per copied field, applied once to build the source and once more to alter a copy. A
// field added to TProcNFe needs a row, or a copy that omits it passes. The tpAmb row switches
// between two named environments, so its value differs after each call.
const std::vector<MudancaProc>& MudancasProc() {
    static const std::vector<MudancaProc> lista{
        {"PathNFe", [](TProcNFe& p) { Mais(p.PathNFe); }},
        {"PathRetConsReciNFe", [](TProcNFe& p) { Mais(p.PathRetConsReciNFe); }},
        {"PathRetConsSitNFe", [](TProcNFe& p) { Mais(p.PathRetConsSitNFe); }},
        {"tpAmb",
         [](TProcNFe& p) { p.tpAmb = p.tpAmb == taProducao ? taHomologacao : taProducao; }},
        {"verAplic", [](TProcNFe& p) { Mais(p.verAplic); }},
        {"chNFe", [](TProcNFe& p) { Mais(p.chNFe); }},
        {"dhRecbto", [](TProcNFe& p) { Mais(p.dhRecbto); }},
        {"nProt", [](TProcNFe& p) { Mais(p.nProt); }},
        {"digVal", [](TProcNFe& p) { Mais(p.digVal); }},
        {"cStat", [](TProcNFe& p) { Mais(p.cStat); }},
        {"xMotivo", [](TProcNFe& p) { Mais(p.xMotivo); }},
        {"Versao", [](TProcNFe& p) { Mais(p.Versao); }},
        {"cMsg", [](TProcNFe& p) { Mais(p.cMsg); }},
        {"xMsg", [](TProcNFe& p) { Mais(p.xMsg); }},
        {"XML_NFe", [](TProcNFe& p) { Mais(p.XML_NFe); }},
        {"XML_prot", [](TProcNFe& p) { Mais(p.XML_prot); }},
    };
    return lista;
}

} // namespace

TEST(ProcNFe, AssignCopiaCadaCampoMasNaoOGerador) {
    TProcNFe origem;
    for (const MudancaProc& m : MudancasProc())
        m.muda(origem);
    origem.Gerador().ArquivoFormatoXML = QStringLiteral("<origem/>");

    for (const MudancaProc& m : MudancasProc()) {
        SCOPED_TRACE(m.campo);
        TProcNFe copia;
        // The target's generator gets text of its own before the copy, different from the
        // source's, so the checks can tell whether Assign left it alone, overwrote it or cleared
        // it.
        copia.Gerador().ArquivoFormatoXML = QStringLiteral("<copia/>");
        copia.Assign(origem);
        // Holds although the two generators contain different text, so the comparison leaves the
        // generator out, just as Assign does.
        EXPECT_TRUE(copia == origem);
        EXPECT_NE(&copia.Gerador(), &origem.Gerador());
        EXPECT_EQ(Std(copia.Gerador().ArquivoFormatoXML), "<copia/>");
        m.muda(copia);
        EXPECT_FALSE(copia == origem);
    }
    // After the loop the source still has the result of a single change, "x" and 1. Had a copy
    // shared its fields, the repeated changes would have reached it.
    EXPECT_EQ(Std(origem.nProt), "x");
    EXPECT_EQ(origem.cStat, 1);
}

TEST(ProcNFe, CopiaDoDocumentoTemGeradorProprio) {
    TNFe origem;
    origem.procNFe.nProt = QStringLiteral("135250000000001");
    origem.procNFe.Gerador().ArquivoFormatoXML = QStringLiteral("<nfeProc/>");
    // Here the copy is made by constructor, not by Assign. The target has no earlier generator to
    // keep, so it gets a new, empty one, while fields such as nProt are copied.
    TNFe copia(origem);
    EXPECT_EQ(Std(copia.procNFe.nProt), "135250000000001");
    EXPECT_NE(&copia.procNFe.Gerador(), &origem.procNFe.Gerador());
    EXPECT_TRUE(copia.procNFe.Gerador().ArquivoFormatoXML.isEmpty());
}
