#pragma once
// One reading of a folder of NFC-e files, as the authority holds them: the
// tools that read receipts from files (the rebuild of sales, the comparison
// tool) take the receipts from here, never a file by itself. A shop's folder
// holds more than receipts: the first try of a number later issued offline
// (no protocol, another key), the batch requests sent, the events and their
// answers, copies of a receipt under other names.
//
// Per key (and emitter), the document the authority holds stands: the one
// carrying its authorisation protocol (protNFe 100 or 150); when none was
// authorised, a signed contingency document before a signed one before any
// other. An accepted cancellation of the key found in the folder (a
// procEventoNFe of event 110111 or 110112 answered 135, 136 or 155) marks it
// cancelled. Per number (emitter, model, series, nNF), a document without a
// protocol whose number has another document is a leftover: named, never a
// receipt. Batch requests and any other file that holds no receipt are told
// by their content, whatever their name, and named with the reason.
#include <QString>
#include <QStringList>
#include <vector>

// One receipt of the folder.
struct TReciboPasta {
    QString Arquivo; // the file whose document stands for the key
    QString Chave;   // the 44 digits of the access key
    QString CNPJ;    // the emitter's, digits only
    int Modelo = 0;
    int Serie = 0;
    int Numero = 0;
    bool Autorizada = false; // carries its authorisation protocol
    bool Cancelada = false;  // an accepted cancellation of its key is in the folder
    QString ArquivoEvento;   // that cancellation's file
    QStringList Repetidos;   // other files (paths) holding the same key, not read
};

// A file that holds no receipt, and why.
struct TAvisoPasta {
    QString Arquivo;
    QString Texto;
};

struct TLeituraPasta {
    std::vector<TReciboPasta> Recibos;  // in the order of their files
    std::vector<TAvisoPasta> Avisos;    // leftovers, batch requests, other files
    std::vector<TAvisoPasta> Ilegiveis; // files that could not be read, with the error
};

// Reads the files (full paths, in the order given). Never raises: a file
// that cannot be read is listed in Ilegiveis.
TLeituraPasta LePastaNFCe(const QStringList& arquivos);
