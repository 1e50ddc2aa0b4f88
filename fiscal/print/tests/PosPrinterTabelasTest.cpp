// The command tables, column ratios and unsupported tags of the twelve dialects.
#include "PosPrinterTeste.h"
#include "UFisEscBematech.h"
#include "UFisEscDaruma.h"
#include "UFisEscEpsonP2.h"
#include "UFisEscPosEpson.h"

#include <map>

using namespace posteste;

namespace {

using Tabela = std::map<std::string, std::string>;

// Turns each command into spaced upper-case hex keyed by its field name, so a failure shows
// readable bytes. A field added to TFisPosComandos stays out of the comparison until it gets a
// CAMPO line here, and the expected count of 31 has to grow with it.
Tabela campos(const TFisPosComandos& c) {
    Tabela t;
// The macro takes both the key and the value from one name, so the two can't drift apart:
// CAMPO(Beep) stores c.Beep under "Beep".
#define CAMPO(nome) t[#nome] = c.nome.toHex(' ').toUpper().toStdString()
    CAMPO(Beep);
    CAMPO(AlinhadoCentro);
    CAMPO(AlinhadoDireita);
    CAMPO(AlinhadoEsquerda);
    CAMPO(CorteParcial);
    CAMPO(DesligaAlturaDupla);
    CAMPO(DesligaInvertido);
    CAMPO(DesligaModoPagina);
    CAMPO(EspacoEntreLinhasPadrao);
    CAMPO(ImprimePagina);
    CAMPO(LigaAlturaDupla);
    CAMPO(LigaInvertido);
    CAMPO(FonteNormal);
    CAMPO(LigaCondensado);
    CAMPO(CorteTotal);
    CAMPO(EspacoEntreLinhas);
    CAMPO(LigaExpandido);
    CAMPO(DesligaCondensado);
    CAMPO(DesligaExpandido);
    CAMPO(DesligaItalico);
    CAMPO(DesligaNegrito);
    CAMPO(DesligaSublinhado);
    CAMPO(FonteA);
    CAMPO(FonteB);
    CAMPO(LigaItalico);
    CAMPO(LigaModoPagina);
    CAMPO(LigaNegrito);
    CAMPO(LigaSublinhado);
    CAMPO(PuloDeLinha);
    CAMPO(PuloDePagina);
    CAMPO(Zera);
#undef CAMPO
    return t;
}

// Takes the full set of keys from campos and blanks the values, so that tables built on it also
// list the commands a dialect must not have. The main test walks the expected table; a key missing
// there would never be compared. The two feeds are written out as literals, so they don't depend
// on the defaults of TFisPosComandos.
Tabela vazia() {
    Tabela t = campos(TFisPosComandos());
    for (auto& [k, v] : t)
        v.clear();
    t["PuloDeLinha"] = "0A";
    t["PuloDePagina"] = "0C";
    return t;
}

// Takes the base by value, so deriving a dialect leaves the shared constant as it was. An entry
// with "" says that the dialect drops the command. A misspelt name is inserted as a new key, and
// the test then fails on obtida.at(nome).
Tabela com(Tabela base, const Tabela& mudancas) {
    for (const auto& [k, v] : mudancas)
        base[k] = v;
    return base;
}

// The base that most other dialects are written against, so an edit here changes their expected
// tables as well. Italic isn't listed and therefore stays empty, in step with the italic tags in
// TagsEpson. Double width and double height are two halves of one GS ! byte, 0x10 and 0x01, and
// share the off command 1D 21 00: switching one off ends the other.
const Tabela Epson = com(vazia(), {{"Zera", "1B 40"},
                                   {"EspacoEntreLinhasPadrao", "1B 32"},
                                   {"EspacoEntreLinhas", "1B 33"},
                                   {"FonteNormal", "1B 21 00"},
                                   {"FonteA", "1B 4D 00"},
                                   {"FonteB", "1B 4D 01"},
                                   {"LigaNegrito", "1B 45 01"},
                                   {"DesligaNegrito", "1B 45 00"},
                                   {"LigaExpandido", "1D 21 10"},
                                   {"DesligaExpandido", "1D 21 00"},
                                   {"LigaAlturaDupla", "1D 21 01"},
                                   {"DesligaAlturaDupla", "1D 21 00"},
                                   {"LigaSublinhado", "1B 2D 01"},
                                   {"DesligaSublinhado", "1B 2D 00"},
                                   {"LigaInvertido", "1D 42 01"},
                                   {"DesligaInvertido", "1D 42 00"},
                                   {"LigaCondensado", "0F"},
                                   {"DesligaCondensado", "12"},
                                   {"AlinhadoEsquerda", "1B 61 00"},
                                   {"AlinhadoCentro", "1B 61 01"},
                                   {"AlinhadoDireita", "1B 61 02"},
                                   {"CorteTotal", "1D 56 00"},
                                   {"CorteParcial", "1D 56 01"},
                                   {"Beep", "1B 28 41 05 00 61 64 01 32 32"},
                                   {"LigaModoPagina", "1B 4C"},
                                   {"DesligaModoPagina", "1B 53"},
                                   {"ImprimePagina", "1B 0C"}});

// Starts from the empty table rather than from Epson, because alignment, cut, beep and page mode
// don't exist here; their tags are in this dialect's unsupported list. Zera appends 0F, the same
// byte as FonteNormal and LigaCondensado, so a reset leaves the printer condensed, and FonteA (12)
// is what leaves that mode.
const Tabela EpsonP2 = com(vazia(), {{"Zera", "1B 40 0F"},
                                     {"EspacoEntreLinhasPadrao", "1B 32"},
                                     {"EspacoEntreLinhas", "1B 30"},
                                     {"FonteNormal", "0F"},
                                     {"FonteA", "12"},
                                     {"FonteB", "0F"},
                                     {"LigaNegrito", "1B 47"},
                                     {"DesligaNegrito", "1B 48"},
                                     {"LigaExpandido", "1B 57 31"},
                                     {"DesligaExpandido", "1B 57 30"},
                                     {"LigaSublinhado", "1B 2D 01"},
                                     {"DesligaSublinhado", "1B 2D 00"},
                                     {"LigaItalico", "1B 34"},
                                     {"DesligaItalico", "1B 35"},
                                     {"LigaCondensado", "0F"},
                                     {"DesligaCondensado", "12"}});

// Serves two rows, ppEscBematech and ppEscVox, so a change meant for one also alters what is
// expected of the other. FonteNormal chains three commands: 1B 21 00, then 1B 48 (FonteA, also the
// end of condensed), then 1B 35 (end of italic).
const Tabela Bematech = com(vazia(), {{"Zera", "1B 40"},
                                      {"EspacoEntreLinhasPadrao", "1B 32"},
                                      {"EspacoEntreLinhas", "1B 33"},
                                      {"FonteNormal", "1B 21 00 1B 48 1B 35"},
                                      {"FonteA", "1B 48"},
                                      {"FonteB", "1B 0F"},
                                      {"LigaNegrito", "1B 45"},
                                      {"DesligaNegrito", "1B 46"},
                                      {"LigaExpandido", "1B 57 01"},
                                      {"DesligaExpandido", "1B 57 00"},
                                      {"LigaAlturaDupla", "1B 64 01"},
                                      {"DesligaAlturaDupla", "1B 64 00"},
                                      {"LigaSublinhado", "1B 2D 01"},
                                      {"DesligaSublinhado", "1B 2D 00"},
                                      {"LigaItalico", "1B 34"},
                                      {"DesligaItalico", "1B 35"},
                                      {"LigaCondensado", "1B 0F"},
                                      {"DesligaCondensado", "1B 48"},
                                      {"AlinhadoEsquerda", "1B 61 00"},
                                      {"AlinhadoCentro", "1B 61 01"},
                                      {"AlinhadoDireita", "1B 61 02"},
                                      {"CorteTotal", "1B 77"},
                                      {"CorteParcial", "1B 6D"},
                                      {"Beep", "1B 28 41 04 00 01 02 01 00"}});

// Close to Bematech, but the same bytes can mean something else: 1B 77 cuts the paper there and
// begins the double-height commands here, while 1B 6D is the partial cut there and both cuts here.
// Copying entries between the two tables is therefore risky. FonteNormal ends with 12, which also
// closes condensed.
const Tabela Daruma = com(vazia(), {{"Zera", "1B 40"},
                                    {"EspacoEntreLinhasPadrao", "1B 32"},
                                    {"EspacoEntreLinhas", "1B 33"},
                                    {"FonteNormal", "1B 21 00 12"},
                                    {"FonteA", "14"},
                                    {"FonteB", "1B 0F"},
                                    {"LigaNegrito", "1B 45"},
                                    {"DesligaNegrito", "1B 46"},
                                    {"LigaExpandido", "1B 57 01"},
                                    {"DesligaExpandido", "1B 57 00"},
                                    {"LigaAlturaDupla", "1B 77 01"},
                                    {"DesligaAlturaDupla", "1B 77 00"},
                                    {"LigaSublinhado", "1B 2D 01"},
                                    {"DesligaSublinhado", "1B 2D 00"},
                                    {"LigaItalico", "1B 34 01"},
                                    {"DesligaItalico", "1B 34 00"},
                                    {"LigaCondensado", "1B 0F"},
                                    {"DesligaCondensado", "12"},
                                    {"AlinhadoEsquerda", "1B 6A 00"},
                                    {"AlinhadoCentro", "1B 6A 01"},
                                    {"AlinhadoDireita", "1B 6A 02"},
                                    {"CorteTotal", "1B 6D"},
                                    {"CorteParcial", "1B 6D"},
                                    {"Beep", "07"}});

// These lists are compared as a whole with TagsNaoSuportadas, so the order of the entries matters
// as much as their presence.
const QStringList TagsEpson = {"<msi>", "<i>", "</i>"};
// Added to the dialects whose rows blank LigaModoPagina, DesligaModoPagina and ImprimePagina,
// ppCustomPos and ppEscZJiang; table and tag list have to change together.
const QStringList TagsModoPagina = {
    "<mp>",      "</mp>",        "</mp_imprimir>", "<mp_direcao>", "<mp_esquerda>",
    "<mp_topo>", "<mp_largura>", "<mp_altura>",    "<mp_espaco>",  "</mp_configurar>"};

// One row per model. modeloStr can't be derived from the enum name: ppCustomPos reports
// "EscCustomPos" and ppEscVox reports "EscElgin".
struct Caso {
    TFisPosPrinterModelo modelo;
    const char* modeloStr;
    Tabela tabela;
    // Width ratios against the normal font. Plain text has no font changes and keeps 1.0 for both.
    double condensada, expandida;
    QStringList tags;
};

} // namespace

// Rows built with com(Epson, ...) list just the differences, so reading one needs the base table
// beside it. For ZJiang, CorteTotal becomes 1D 56 01, equal to the partial cut it inherits, and
// the three page mode commands are emptied. Diebold gains the italic commands, which is why its
// tag list lacks the italic tags. A new dialect needs a row here and a name in the ordered list of
// the next test.
TEST(PosPrinterTabelas, ComandosRazoesETagsDeCadaDialeto) {
    const Caso casos[] = {
        {ppTexto, "Texto", vazia(), 1.0, 1.0, {}},
        {ppEscPosEpson, "EscPosEpson", Epson, 0.75, 2.0, TagsEpson},
        {ppEscDiebold,
         "EscDiebold",
         com(Epson, {{"DesligaExpandido", "1B 21 00"},
                     {"LigaItalico", "1B 34"},
                     {"DesligaItalico", "1B 35"}}),
         0.75,
         2.0,
         {"<msi>", "<code128c>"}},
        {ppCustomPos, "EscCustomPos",
         com(Epson, {{"CorteTotal", "1B 69"},
                     {"CorteParcial", "1B 6D"},
                     {"Beep", ""},
                     {"ImprimePagina", ""},
                     {"LigaModoPagina", ""},
                     {"DesligaModoPagina", ""},
                     {"LigaItalico", ""},
                     {"DesligaItalico", ""},
                     {"LigaCondensado", ""},
                     {"DesligaCondensado", ""}}),
         0.75, 2.0, QStringList{"<msi>", "</beep>"} + TagsModoPagina},
        {ppEscPosStar, "EscPosStar", com(Epson, {{"Beep", "1B 1D 07 01 02 05"}}), 0.75, 2.0,
         TagsEpson},
        {ppEscZJiang, "EscZJiang",
         com(Epson, {{"CorteTotal", "1D 56 01"},
                     {"Beep", "1B 42 01 03"},
                     {"LigaModoPagina", ""},
                     {"DesligaModoPagina", ""},
                     {"ImprimePagina", ""}}),
         0.75, 2.0, TagsEpson + TagsModoPagina},
        {ppEscGPrinter, "EscGPrinter", com(Epson, {{"Beep", "1B 42 01 03"}}), 0.75, 2.0, TagsEpson},
        {ppEscDatecs, "EscDatecs", com(Epson, {{"Beep", "07"}}), 0.75, 2.0, TagsEpson},
        {ppEscSunmi, "EscSunmi",
         com(Epson, {{"FonteA", "1B 4D 00"},
                     {"Zera", "1B 40 1B 4D 00"},
                     {"Beep", "1B 1D 07 31 02 05"},
                     {"LigaCondensado", ""},
                     {"DesligaCondensado", ""}}),
         0.75, 2.0,
         TagsEpson +
             QStringList{"</logo>", "<logo_kc1>", "<logo_kc2>", "<logo_fatorx>", "<logo_fatory>"}},
        {ppEscEpsonP2, "EscEpsonP2", EpsonP2, 0.75, 2.0, {"<ean8>",         "<ean13>",
                                                          "<std>",          "<inter>",
                                                          "<code11>",       "<code39>",
                                                          "<code93>",       "<code128>",
                                                          "<upca>",         "<upce>",
                                                          "<codabar>",      "<msi>",
                                                          "<code128a>",     "<code128b>",
                                                          "<code128c>",     "<qrcode>",
                                                          "<ad>",           "<ae>",
                                                          "<ce>",           "<in>",
                                                          "</in>",          "</corte_parcial>",
                                                          "</corte_total>", "<logo_imprimir>",
                                                          "</abre_gaveta>", "<abre_gaveta>",
                                                          "</beep>",        "<mp>"}},
        {ppEscBematech, "EscBematech", Bematech, 0.75, 2.0, {"<msi>", "<code128c>", "<mp>"}},
        {ppEscVox, "EscElgin", Bematech, 0.75, 2.0, {"<msi>", "<code128c>", "<mp>"}},
        {ppEscDaruma, "EscDaruma", Daruma, 0.8421, 2.0, {"<code128c>", "<mp>"}},
    };
    for (const Caso& c : casos) {
        // A new component for each row, so nothing set up by one dialect can carry over to the
        // next.
        TFisPosPrinter pp;
        pp.SetModelo(c.modelo);
        // The dialect belongs to pp, so the reference is good only until the next SetModelo or the
        // end of this pass.
        const TFisPosPrinterClass& d = *pp.PosPrinter();
        SCOPED_TRACE(c.modeloStr);
        EXPECT_EQ(d.ModeloStr.toStdString(), c.modeloStr);
        const Tabela obtida = campos(d.Cmd);
        // Guards the macro list: a CAMPO line lost or written twice gives fewer than 31 keys.
        EXPECT_EQ(obtida.size(), 31u);
        // Looks up with at(), which throws on an unknown key, so a misspelt command in an expected
        // table fails instead of passing unnoticed.
        for (const auto& [nome, esperado] : c.tabela)
            EXPECT_EQ(obtida.at(nome), esperado) << nome;
        // The comparison allows only a few units in the last place, so Daruma must hold the
        // literal 0.8421; the quotient 16/19, 0.842105..., would fail.
        EXPECT_DOUBLE_EQ(d.RazaoColunaFonte.Condensada, c.condensada);
        EXPECT_DOUBLE_EQ(d.RazaoColunaFonte.Expandida, c.expandida);
        EXPECT_EQ(d.TagsNaoSuportadas, c.tags);
    }
}

// Covers the list of names, whose order is part of the check, and the rules for an external
// dialect.
TEST(PosPrinterTabelas, ModelosEmOrdemEModeloExterno) {
    EXPECT_EQ(
        NomesModelosPosPrinter(),
        (QStringList{"ppTexto", "ppEscPosEpson", "ppEscBematech", "ppEscDaruma", "ppEscVox",
                     "ppEscDiebold", "ppEscEpsonP2", "ppCustomPos", "ppEscPosStar", "ppEscZJiang",
                     "ppEscGPrinter", "ppEscDatecs", "ppEscSunmi", "ppExterno"}));
    TFisPosPrinter pp;
    pp.SetModelo(ppEscBematech);
    try {
        // Without an external dialect assigned the call must throw before touching anything; the
        // two checks after the catch want both the model and the live dialect still at Bematech.
        pp.SetModelo(ppExterno);
        ADD_FAILURE();
    } catch (const EPosPrinterException& e) {
        EXPECT_EQ(std::string(e.what()), "Nenhum Modelo Externo atribuído");
    }
    EXPECT_EQ(pp.Modelo(), ppEscBematech);
    EXPECT_EQ(pp.PosPrinter()->ModeloStr.toStdString(), "EscBematech");

    // Lives on the test's stack and stays the test's property. If pp freed it, reading ModeloStr
    // after the next SetModelo would touch a dead object, and the scope end would destroy it
    // twice.
    TFisEscDatecs externo(&pp);
    // Assigning the dialect also switches the model to ppExterno; no SetModelo call is needed.
    pp.SetModeloExterno(&externo);
    EXPECT_EQ(pp.Modelo(), ppExterno);
    EXPECT_EQ(pp.PosPrinter(), &externo);
    pp.SetModelo(ppEscPosEpson); // the external dialect is not freed
    EXPECT_EQ(externo.ModeloStr.toStdString(), "EscDatecs");
    // Removing the external dialect falls back to ppTexto even though the current model is
    // ppEscPosEpson, so a caller has to select its model again afterwards.
    pp.SetModeloExterno(nullptr);
    EXPECT_EQ(pp.Modelo(), ppTexto);

    // Clearing a command table keeps only the line and page feeds.
    TFisEscPosEpson epson(&pp);
    epson.Cmd.Clear();
    // Comparing whole maps checks the 29 emptied commands as well as the two feeds.
    EXPECT_EQ(campos(epson.Cmd), vazia());

    // QR settings clamp on write.
    TFisConfigQRCode q;
    // Values outside the range are pulled to the nearest limit without an error: type 5 becomes 2,
    // module width 0 becomes 1, and error level 9 becomes 3.
    q.SetTipo(5);
    q.SetLarguraModulo(0);
    q.SetErrorLevel(9);
    EXPECT_EQ(q.Tipo(), 2);
    EXPECT_EQ(q.LarguraModulo(), 1);
    EXPECT_EQ(q.ErrorLevel(), 3);
}
