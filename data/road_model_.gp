# integer parameters
NN Gain_count 3 0 10 3  
# real parameters
kk Decay_rate 0.5 0 10 0.5 1/s  
# text parameters
DIR Data_directory /data /data  
