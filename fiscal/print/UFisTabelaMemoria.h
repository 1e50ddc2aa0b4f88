#pragma once
// A typed in-memory table: the report templates read their data from named
// tables of this kind. Field look-up ignores case; a value is stored in the
// field's type (a text longer than its declared size is kept whole, since
// cutting it would drop lines that templates print).
#include <QList>
#include <QString>
#include <QVariant>
#include <initializer_list>

namespace velk {

enum class TTipoCampo { Texto, Float, Inteiro, DataHora, Booleano, Blob, Imagem };

struct TDefCampo {
    QString Nome;
    TTipoCampo Tipo = TTipoCampo::Texto;
    int Tamanho = 0; // declared maximum of a text field
};

class TFisTabelaMemoria {
public:
    explicit TFisTabelaMemoria(const QString& Nome) : FNome(Nome) {}

    const QString& Nome() const { return FNome; }
    // Redefines the fields; the table is closed and emptied.
    void DefineCampos(const QList<TDefCampo>& campos);
    const QList<TDefCampo>& Campos() const { return FCampos; }
    // Position of a field (case ignored); -1 when the table has none.
    int IndiceCampo(const QString& nome) const;

    // Closing empties the table; opening starts it empty.
    void Close();
    void Open();
    bool Active() const { return FAtiva; }

    // A new row of nulls becomes the current one; Post keeps it.
    void Append();
    void Post() {}
    int RecordCount() const { return int(FLinhas.size()); }
    void First() { FAtual = 0; }
    void Next() { ++FAtual; }
    bool Eof() const { return FAtual >= RecordCount(); }

    // The current row's field; writing an unknown field raises.
    void SetCampo(const QString& nome, const QVariant& valor);
    QVariant Campo(const QString& nome) const;
    QVariant Valor(int linha, const QString& nome) const;
    // Text of a field of the current row (empty for null).
    QString Texto(const QString& nome) const { return Campo(nome).toString(); }

private:
    int IndiceObrigatorio(const QString& nome) const;

    QString FNome;
    QList<TDefCampo> FCampos;
    QList<QList<QVariant>> FLinhas;
    int FAtual = 0;
    bool FAtiva = false;
};

} // namespace velk
