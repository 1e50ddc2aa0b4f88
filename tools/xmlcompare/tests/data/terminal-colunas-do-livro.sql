-- The columns of the terminal database that the output-ledger comparison
-- reads and that the upgrade adds to a delivered database.
ALTER TABLE VENDAS ADD NFCE_DATA_AUT TIMESTAMP;
ALTER TABLE ITENS_VENDA ADD CFOP_VENDAS_CF_EST_V INTEGER, ADD RATEIO_VALORDESC NUMERIC(18,2);
COMMIT;
