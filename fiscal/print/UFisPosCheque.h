#pragma once
// Where each field of a cheque goes, per bank: an INI file of positions
// (default "FisPosCheque.ini" in the program folder) or the embedded list.
#include <QList>
#include <QPoint>
#include <QString>
#include <memory>

struct TFisPosCheque {
    int CodBanco = 0;
    QString Nome;
    QPoint Valor, Extenso, Favorecido, Cidade, Dia, Mes, Ano, Complemento;
    void Clear() { *this = TFisPosCheque(); }
};

class TFisPosCheques {
public:
    TFisPosCheques();

    QString FileName() const { return m_fileName; }
    // A non-empty name must exist; the list is read again on next use.
    void SetFileName(const QString& arquivo);
    QString ResourceName = QStringLiteral("FisPosCheque");
    QPoint Dimensao{154, 93};
    int BancoPadrao = 0;
    bool Carregado() const { return m_carregado; }

    void Load();
    void Clear();
    TFisPosCheque& Add();
    // The bank's entry, or with `UsaPadraoSeNaoAchar` the default bank's; none: nullptr.
    const TFisPosCheque* FindPosCheque(int ACodBanco, bool UsaPadraoSeNaoAchar);
    int Count() const { return int(m_itens.size()); }
    const TFisPosCheque& operator[](int i) const { return *m_itens[i]; }

private:
    void carregaTexto(const QString& texto);
    QString m_fileName;
    QList<std::shared_ptr<TFisPosCheque>> m_itens;
    bool m_carregado = false;
};

// "x,y": each an integer, 0 when not a number; without a comma y is 0.
QPoint LerPontoCheque(const QString& texto);
