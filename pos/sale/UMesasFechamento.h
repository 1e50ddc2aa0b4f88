#pragma once
// Turning a table tab into a sale: the service charge added to the tab, the
// check printed for the guests (F5), billing the whole tab (F6) and billing
// picked items (F3) through the sale screen. The table window calls these
// through the window registry ("ConferenciaMesa", "RecebimentoMesa",
// "SelecaoItensMesa", "ComissaoMesa").
#include "UCurrency.h"

#include <QString>
#include <QStringList>
#include <vector>

// Values handed to the sale screen when it bills a tab; CodContaFaturada and
// CERVenda are the sale's own (UVendaAtual.h).
inline int COOConferencia = 0;
inline int CaixaConferencia = 0;
inline int MesaImpressao = 0;

// ---- Service charge ---------------------------------------------------------------------

enum class TResultadoComissao {
    SemComissao, // the setting does not ask for it, or it is wrong: nothing written
    Gravada,
    Erro, // the write failed and was rolled back ("Erro ao Gravar Comissão" shown)
};

// Adds or re-prices the service-charge item of the tab, on the table
// windows' connection. Forcar applies it whatever REST_USA_COMISSAO says.
TResultadoComissao GeraComissao(int conta, bool Forcar);

// ---- The check --------------------------------------------------------------------------

// One row of the tab as the check prints it.
struct TItemConferencia {
    int ORDEM = 0;
    QString DESC_CUPOM;
    velk::Currency QUANT;
    velk::Currency VALOR;
    velk::Currency CALC_TOTAL;
    bool CANCELADO = false;
    int CONTA_ORIGEM = 0;
    QString MESA_ORIGEM;
};

struct TAdiantamentoConferencia {
    QString DESCRICAO;
    velk::Currency VALOR;
};

struct TDadosConferencia {
    QString Mesa; // the table field as typed
    QString DataAbertura;
    QString HoraAbertura;
    std::vector<TItemConferencia> Itens;
    std::vector<TAdiantamentoConferencia> Adiantamentos;
};

// Text of the database placed in the check so that the printer's tags inside
// it print as written.
QString TextoSemTags(const QString& texto);
// The 40-column lines of the check, in the receipt printer's tag language.
QStringList LinhasConferencia(const TDadosConferencia& dados);
// The advances of the tab; a read error is rolled back and what was read
// until then is returned.
std::vector<TAdiantamentoConferencia> AdiantamentosDaConta(int conta);
// Prints the lines on the terminal's receipt printer ("RAW:" + ImpressoraNFCe,
// model ModeloImpressora); throws with the reason when it cannot.
void ImprimeConferencia(const QStringList& linhas);
// Marks the tab as checked (COO, COD_CAI, CER); false after the error message.
bool MarcaConferencia(int conta);

// ---- Billing ----------------------------------------------------------------------------

struct TMarcasConferencia {
    int COO = 0;
    int COD_CAI = 0;
    int CER = 0;
};
// The check marks of the tab ("Erro ao buscar o COO e Num.ECF da mesa" on an error,
// with what was read until then).
TMarcasConferencia MarcasConferencia(int conta);
// Steps 2 to 5 of F6 for a tab with items: the hand-over values set; false
// when the operator gave up.
bool PreparaRecebimento(int conta, int mesa);

// F5, F6, F3 and Alt+C of the table window (which must exist).
void BtnConferenciaClick();
void BtnRecebimentoClick();
void AbreTelaItens();
void ComissaoMesa(bool Forcar);

// The registry entries above, the item cancel of a sale that bills picked
// items ("CanceladoNoCupom") and the closing's advance and card-change steps.
void RegistraFechamentoMesas();
