#pragma once
// Plain routines of the point of sale: padding and centring of texts, CPF and
// CNPJ check digits, next code of a table, date and time stamps and the key
// filter of the editable grids.
#include <QChar>
#include <QDate>
#include <QString>

class QAbstractItemModel;
class QAbstractItemView;
class QSqlDatabase;

// `tamanho` is a whole number written as text ("40"); a text that is not one
// throws std::runtime_error. The fill is repeated (tamanho - length) times;
// a text already that long is returned unchanged.
QString CompletaEsquerda(const QString& texto, const QString& tamanho, const QString& preenche);
QString CompletaDireita(const QString& texto, const QString& tamanho, const QString& preenche);
// (largura - length) / 2 fills, the text, the same fills again.
QString Centraliza(const QString& texto, const QString& largura, const QString& preenche);

// An 11-digit CPF with valid check digits (no mask); false for "".
bool ValidaCPF(const QString& texto);
// A 14-digit CNPJ (".", "/" and "-" ignored) with valid check digits; true for
// "" and for the untouched mask "  .   .   /    -  ".
bool ValidaCNPJ(const QString& texto);

// The numbered columns whose next value the program takes as MAX + 1. Table
// and column names come only from this list, never from outside text.
enum class TCampoCodigo {
    VENDAS_NFCE_NUM, // VENDAS.NFCE_NUM
};

// MAX(column) + 1 of the table, 1 for an empty table. Runs inside the
// connection's open transaction when there is one, otherwise in one of its
// own. Throws std::runtime_error with the driver's text.
int ProximoCodigo(TCampoCodigo campo, const QSqlDatabase& banco);

// The last day of the month (an invalid date for a month outside 1 to 12).
QDate UltimoDiaMes(int mes, int ano);

QString SubstituiCaractere(QChar caractere, const QString& troca, const QString& texto);

// A stamp "ddmmyyhhnnss": DataDoCarimbo gives "dd/mm/yy" of the trimmed
// stamp, otherwise today's date "dd/MM/yyyy"; HoraDoCarimbo gives "hh:nn:ss" of
// a 12-character stamp, otherwise the current time.
QString DataDoCarimbo(const QString& carimbo);
QString HoraDoCarimbo(const QString& carimbo);

// For editable grids: the key, or 0 when it would append a row (Insert; Down
// on the last row; Tab on the last row in the last visible column).
int FiltraTeclaGrid(const QAbstractItemView* grade, const QAbstractItemModel* dados, int tecla);
// The logical index of the rightmost visible column, -1 when there is none.
int UltimaColunaVisivel(const QAbstractItemView* grade);
