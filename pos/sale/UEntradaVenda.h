#pragma once
// The text rules of the sale screen, kept out of the window so that they can
// be tested and measured alone: what the entry line asks for, how a code is
// split from its quantity, the weighed-item label of a labelling scale, the
// amounts of an item and the lines it prints in the item list.
#include "UCurrency.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace velk {

// Result of the entry-line rules applied before the lookup.
struct TEntradaLinha {
    bool Aceita = false;        // false: ignored (the entry line is simply ready again)
    QString Texto;              // what stays in the entry line for the lookup
    bool InformarPreco = false; // "P" prefix
    bool InformarQuantidade = false;
    Currency ValorTotalInformado; // value before "/", 0 when none
};

// Character check, P/Q prefixes and the "/" value of an entry in normal mode.
// `pqSempre` asks for both prompts on every item. The text is already trimmed
// and without ",,".
TEntradaLinha InterpretaEntrada(const QString& texto, bool pqSempre);

// Quantity and code of an entry: "3*789..." gives 3 and "789..." (the code is
// what follows the last "*" or "-", at most 20 characters); without "*" the
// quantity is `quantidadeAtual`. Nothing when a quantity is not a number.
struct TCodigoQuantidade {
    Currency Quantidade;
    QString Codigo;
};
std::optional<TCodigoQuantidade> SeparaQuantidadeCodigo(const QString& texto,
                                                        Currency quantidadeAtual);

// A number typed by the cashier: "12,50", "1.234,5", "3"; nothing when it is not one.
std::optional<Currency> ValorDigitado(const QString& texto);

// Pads `codigo` on the left with "0" up to `tamanho` characters.
QString ZerosEsquerda(const QString& codigo, int tamanho);

// A 13-digit label beginning with "2" as a labelling scale prints it.
struct TEtiquetaBalanca {
    QString Codigo; // product code, without leading zeros (padded when asked)
    Currency Valor; // price of the piece or weight, by the setting
};
// `tamanhoCodigo`: digits of the product code; `precoPeso` 0: the label
// carries a price (3 + 2 decimals), else a weight (2 + 3 decimals);
// `zeros` > 0 pads the code to that many characters.
std::optional<TEtiquetaBalanca> LeEtiquetaBalanca(const QString& etiqueta, int tamanhoCodigo,
                                                  int precoPeso, int zeros);

// Quantity x price of an item in cents, as the receipt carries the line
// (vProd): cut to whole cents after adding 0.0009 cent when the terminal
// truncates, otherwise rounded half up to cents. The till adds the same
// figure, so what it charges is what the receipt says.
Currency TotalQuantidadePreco(Currency quantidade, Currency preco, bool truncar);
// An item sold for a value (a scale's price label, a value typed before "/"):
// value / price (four decimals) when its line total is the value, otherwise
// the smallest quantity whose line total reaches the value.
// Above R$ 100 a unit 0,0001 is worth more than a cent, so many values have
// no quantity of their own: the line is then the next total above the value
// and the item's discount takes it down to the value.
Currency QuantidadeDoTotal(Currency total, Currency preco, bool truncar);
// Discount amount of an item: 0 without discount, the amount for "$", else
// the percentage of quantity x price cut to whole cents.
Currency DescontoItemVenda(Currency quantidade, Currency preco, Currency desconto,
                           const QString& tipo);
// Quantity x price before any rounding is below the discount amount.
bool DescontoMaiorQueTotal(Currency quantidade, Currency preco, Currency desconto);

// Numbers as the list prints them: "," as decimal and "." as thousands.
QString FormataValor(Currency valor, int casas);

// The five lines written when a sale opens.
QStringList CabecalhoItens();

struct TLinhaItem {
    int Ordem = 0;
    QString Codigo;     // the code shown; a code that is not a number prints CodProduto
    int CodProduto = 0; // instead
    QString Descricao;
    bool Promocao = false;
    Currency Quantidade;
    QString Unidade;
    Currency Preco;
    Currency Total;    // gross line total
    Currency Desconto; // discount amount (negative: an increase)
};
// The two or three lines of one item.
QStringList LinhasItem(const TLinhaItem& item);

} // namespace velk
