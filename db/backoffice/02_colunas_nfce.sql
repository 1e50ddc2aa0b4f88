-- What the NFC-e upgrade adds to the back office, as a back office looks once a
-- terminal has been upgraded: the NFC-e state of the sales documents, their
-- selection mark, and the stock-average feature flag.
ALTER TABLE MOV ADD NFCE_NUM INTEGER, ADD NFCE_STATUS INTEGER, ADD NFCE_DATA TIMESTAMP;
ALTER TABLE MOV ADD SELECAO INTEGER;
COMMIT;

INSERT INTO CONFTELA (NREG, SIGLA, DESCRICAO, STATUS)
VALUES ((SELECT COALESCE(MAX(NREG), 0) + 1 FROM CONFTELA), 'NFCE_BAIXAREST_MEDIO',
        'BAIXAR/RESTAURAR ESTMEDIO AO AUTORIZAR/CANCELAR NFC-E', 'NAO');
