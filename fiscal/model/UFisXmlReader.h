#pragma once
// Base of the document readers that work on the DOM layer: holds the text to
// read and its parsed document, and reads the typed content of one element.
#include "UCurrency.h"
#include "UFisCampo.h"
#include "UFisXml.h"

#include <QByteArray>
#include <QString>
#include <QTime>
#include <QVariant>
#include <memory>

class QIODevice;

namespace velk {

class TFisXmlReader {
public:
    // Starts with an empty document (no root).
    TFisXmlReader();
    virtual ~TFisXmlReader();
    TFisXmlReader(const TFisXmlReader&) = delete;
    TFisXmlReader& operator=(const TFisXmlReader&) = delete;

    // The document to read, as the bytes of the file (normally UTF-8 with its
    // declaration); the parser decodes them by the declared encoding.
    const QByteArray& Arquivo() const { return FArquivo; }
    void SetArquivo(const QByteArray& arquivo) { FArquivo = arquivo; }
    TFisXmlDocument& Document() const { return *FDocument; }

    // Loads the file's bytes unchanged into Arquivo (a byte-order mark is left
    // for the parser). Raises EFisDFeException when the file cannot be read.
    bool CarregarArquivo(const QString& caminho);
    // Every byte left in the stream.
    bool CarregarArquivo(QIODevice& stream);

    // Reads Arquivo into the reader's target.
    virtual bool LerXml() = 0;

    // The trimmed text of the node (none reads as empty) as a value of its kind:
    // QString for the text kinds, int / qlonglong for integers, double for the
    // decimals, QDateTime for dates (null for the empty date), QTime for times,
    // bool for booleans. Integers are read whole: an optional sign and digits
    // ("-12" is -12); anything else ("1.5", "12a") or a number that does not fit
    // raises EConvertError, as a date that does not form one does.
    virtual QVariant ObterConteudo(const TFisXmlNode* no, TFisTipoCampo tipo) const;
    // A decimal kind read exactly into the fixed-point type (rounded to four
    // places); 0 when empty or no number.
    Currency ObterMoeda(const TFisXmlNode* no, TFisTipoCampo tipo) const;
    // The text of the child CNPJ or, when that is blank, of the child CPF.
    QString ObterCNPJCPF(const TFisXmlNode* no) const;

private:
    QByteArray FArquivo;
    std::unique_ptr<TFisXmlDocument> FDocument;
};

// A whole number as the readers take it: blanks around, an optional sign and
// digits only; the empty text is 0. Raises EConvertError for anything else and
// for a value outside 32 bits (64 with `de64bits`).
qint64 LeInteiroEstrito(const QString& texto, bool de64bits);
// A time "hh:mm:ss" at fixed positions (seconds that are no number count as 0);
// the empty text is midnight. Raises EConvertError when the hour or the minute
// is no number or the time does not exist.
QTime LeHoraEstrita(const QString& texto);

} // namespace velk
