#pragma once
// The 40-column text report printer of the cash receipts (cash addition,
// withdrawal): a page of numbered lines written at columns, sent as CP1252
// text with CR LF line ends through the receipt printer's device layer.
//
// Destination: the port text of TFisDevice (a file or device path,
// "tcp:host:port", "RAW:" + queue); empty means the CUPS default queue,
// printed raw.
#include <QMap>
#include <QString>
#include <stdexcept>

enum class TFisRDprintModelo { Bobina, Folha };
enum class TFisRDprintFonte { S05cpp, S10cpp, S12cpp, S17cpp, S20cpp };

class EFisRDprint : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TFisRDprint {
public:
    QString Destino;
    TFisRDprintModelo ModeloImpressora = TFisRDprintModelo::Folha;
    TFisRDprintFonte FonteTamanhoPadrao = TFisRDprintFonte::S10cpp;
    int TamanhoQteLinhas = 66;
    int TamanhoQteColunas = 80;
    bool Preview = false;

    // Starts a job (an open one is dropped).
    void Abrir();
    // Writes `texto` on line `linha` from column `coluna` (both from 1),
    // over what was there.
    void Imp(int linha, int coluna, const QString& texto);
    // Sends the job's lines 1..last written and ends it; throws EFisRDprint
    // with the reason when the destination refuses the bytes.
    void Fechar();
    bool Aberto() const { return m_aberto; }

    // The destination used when Destino is empty: "RAW:" + the CUPS default
    // queue; throws EFisRDprint when there is none.
    static QString DestinoPadrao();

private:
    QMap<int, QString> m_linhas;
    bool m_aberto = false;
};
