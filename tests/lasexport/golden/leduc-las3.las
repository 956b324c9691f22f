~VERSION INFORMATION
VERS.     3.0     :CWLS LOG ASCII STANDARD -VERSION 3.0
WRAP.     NO     :ONE LINE PER DEPTH STEP
DLM .                        SPACE  : DELIMITING CHARACTER BETWEEN DATA COLUMNS
~WELL INFORMATION
#MNEM.UNIT     DATA     DESCRIPTION OF MNEMONIC
#----- ----     ----------     --------------------------
STRT.M     999.0000     :START DEPTH
STOP.M     1003.0000     :STOP DEPTH
STEP.M     0.50000     :STEP
NULL.     -999.2500     :NULL VALUE
COMP.     Halveron Resources Ltd.     :COMPANY
WELL.     HALVERON LEDUC 6-12-45-23     :WELL
FLD.     LEDUC     :FIELD
LOC.     01-01-001-01W4M     :LOCATION
BTMHL.     1-1     :BOTTOM HOLE LOCATION
KB.     745.3     :KELLY BUSHING ELEVATION
GL.     740.1     :GROUND ELEVATION
CTRY.     CA     : COUNTRY
PROV.     AB     :PROVINCE
SRVC.      Northgate Wireline Ltd.     :SERVICE COMPANY
DATE.     14-12-2026     :LOG DATE     DD/MM/YYYY
UWI.     100/06-12-045-23W4/00     :UNIQUE WELL ID
LIC.     0451234     :LICENSE NUMBER
LATI.DEG     53.26712     : Latitude  
LONG.DEG     113.29475     : Longitude  
GDAT.     NAD83     : Geodetic Datum
~CURVE INFORMATION
#MNEM.UNIT     API CODES     CURVE DESCRIPTION
#----- ----     ----------     --------------------------
DEPT.M  001   :1 Depths are in Measured Depth (MD)
TVD.M  960   :2 True Vertical Depth
SSL.M  745   :3 Sub Seal Level
GR.GAPI          :4
ILD_1.OHM_M          :5
RHOB.G/C3          :6
~ASCII DEPT     TVD     SSL     GR     ILD_1     RHOB     
999.0000     989.1000     -243.8000     -999.2500     -999.2500     2.3100     
999.5000     989.5500     -244.2500     -999.2500     -999.2500     2.3600     
1000.0000     990.0000     -244.7000     50.0000     -999.2500     2.4100     
1000.5000     990.4500     -245.1500     60.5000     2.7500     2.4600     
1001.0000     990.9000     -245.6000     72.2500     -999.2500     2.5100     
1001.5000     991.3500     -246.0500     76.1250     -999.2500     2.5600     
1002.0000     991.8000     -246.5000     80.0000     4.0000     2.6100     
1002.5000     992.2500     -246.9500     -999.2500     -999.2500     2.6600     
1003.0000     992.7000     -247.4000     -999.2500     -999.2500     2.7100     
